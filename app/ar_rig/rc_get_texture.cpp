/*
 * Shows a render camera's output texture on the object's material. start() notes which kind of
 * renderer draws the object, update() compares _rt with the camera's target and applies or drops
 * it, and onGUI() switches the camera according to FreezeEnable.
 */
#include "app/ar_rig/rc_get_texture.h"

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"

RC_Get_Texture::RC_Get_Texture() {
  expose("onGUI", [this] { onGUI(); });
}

void RC_Get_Texture::start() {
  if (FreezeEnable && RenderCamera) RenderCamera->set_enabled(false);
  if (object().get<snowy::SkinnedMeshRenderer>()) SkinnedMesh = true;
}

void RC_Get_Texture::update() {
  snowy::Camera* camera = RenderCamera.get();
  if (!camera) return;
  if ((!_rt || _rt->destroyed()) && camera->target_texture) {
    _rt = camera->target_texture;
    if (snowy::Renderer* renderer = model_renderer())
      if (auto material = renderer->material()) material->set_texture("_MainTex", _rt);
  }
  // A change of target takes two frames. When the camera goes from texture A to B, the block above
  // still finds A alive, so A is destroyed and _rt emptied here; the next update() then picks up
  // B.
  if (_rt && _rt != camera->target_texture) {
    // The camera renders elsewhere now; the old picture is not shown by anyone any more.
    _rt->destroy();
    _rt.reset();
  }
}

void RC_Get_Texture::onGUI() {
  if (RenderCamera) RenderCamera->set_enabled(!FreezeEnable);
}

snowy::Renderer* RC_Get_Texture::model_renderer() const {
  if (SkinnedMesh) return object().get<snowy::SkinnedMeshRenderer>();
  return object().get<snowy::MeshRenderer>();
}

void RC_Get_Texture::declare_fields(snowy::Fields& fields) {
  fields.add("RenderCamera", RenderCamera);
  fields.add("FreezeEnable", FreezeEnable);
  fields.add("SkinnedMesh", SkinnedMesh);
  fields.add("_rt", _rt);
}
