#pragma once
// GameGetColorUpdata: the train's lights. On: the listed renderers' materials glow (keyword
// "_EMISSION") and the listed light beams shine; off: neither.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace snowy {
class LightBeam;
class Renderer;
}  // namespace snowy

class GameGetColorUpdata : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "GameGetColorUpdata";
  GameGetColorUpdata();
  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;

  // --- Scene values ----------------------------------------------------------------------------
  std::vector<snowy::Ref<snowy::Renderer>> Renderers;  // materials that glow with the lights
  std::vector<snowy::Ref<snowy::LightBeam>> volumetricLights;  // the beams of the lights

  void 打开车灯();  // lights on
  void 关闭车灯();  // lights off

 private:
  void switch_lights(bool on);
};
