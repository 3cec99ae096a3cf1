#pragma once
// UiClickBinding: a scene-bound click listener. When the scene starts it finds a button of the
// screen package on its own object and binds its clicks, for the binding's life, to a named
// operation of a target object, as a scene's event binding would. It goes through UiScreen like
// every screen controller: a missing package or button is logged there and nothing is bound.

#include <string>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/ui/ui_screen.h"

namespace snowy {

class UiClickBinding : public Component {
 public:
  // --- Scene values ----------------------------------------------------------------------------
  std::string button;  // name or dot path in the package of the UiPanel on this object
  Ref<GameObject> target;
  std::string operation;
  OperationArgs args;

  static constexpr std::string_view kClassName = "UiClickBinding";
  void declare_fields(Fields& fields) override;

  // Before the first frame: binds the click.
  void start() override;

 private:
  UiScreen screen_{*this};
};

}  // namespace snowy
