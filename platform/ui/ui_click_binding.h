#pragma once
// UiClickBinding: a scene-bound click listener. When the scene starts it finds a button of the
// screen package on its own object (a dot path) and binds its clicks to a named operation of a
// target object, as a scene's event binding would. A missing button or target is reported once
// through the log when there is one, and nothing is bound.

#include <string>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"

namespace snowy {

class UiClickBinding : public Component {
 public:
  // --- Scene values ----------------------------------------------------------------------------
  std::string button;  // dot path in the package of the UiPanel on this object
  Ref<GameObject> target;
  std::string operation;
  OperationArgs args;

  static constexpr std::string_view kClassName = "UiClickBinding";
  void declare_fields(Fields& fields) override;

  // Before the first frame: binds the click.
  void start() override;
};

}  // namespace snowy
