#pragma once
// RC_Get_Texture: puts the output texture of a render camera on this object's material as its
// main texture, and follows when that camera is given a new output texture. The model thus
// wears the camera's picture live, and keeps it once the camera is switched off.

#include <memory>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace snowy {
class Camera;
class RenderTexture;
class Renderer;
}  // namespace snowy

class RC_Get_Texture : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "RC_Get_Texture";
  RC_Get_Texture();
  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;

  // --- Scene values ----------------------------------------------------------------------------
  snowy::Ref<snowy::Camera> RenderCamera;  // the camera whose output texture is shown
  bool FreezeEnable = false;               // keep the render camera off: the texture stays still

  // --- State -----------------------------------------------------------------------------------
  bool SkinnedMesh = false;  // the object draws with a skinned-mesh renderer
  // The output texture last applied; destroyed here once the camera renders into another one.
  std::shared_ptr<snowy::RenderTexture> _rt;

  // Called once before the first frame of this component.
  void start() override;
  // Every frame: applies a new output texture, or drops the one the camera left.
  void update() override;

  // Switches the render camera on, or off when FreezeEnable is set.
  void onGUI();

 private:
  snowy::Renderer* model_renderer() const;
};
