/*
 * Maps the camera background onto a mesh by using the viewport position of each vertex as its
 * texture coordinate. StartUp repeats Initialize once a frame until camera, mesh and a texture
 * source are found, then starts Check_StateLoop. Before each ARCamera render, MeshUpdate rewrites
 * the coordinates, scaled by the KX and KY that the loop measures from the background plane, and
 * sets PlaneIsOutOfBounds, whose changes the loop turns into events. Regaining application focus
 * starts ResetYUVTextures, which swaps in the background's current textures.
 */
#include "ar/region_capture.h"

#include <cmath>
#include <utility>

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"
#include "platform/services/services.h"

namespace {

constexpr double kStateLoopPeriod = 0.1;   // seconds between bounds refreshes
constexpr int kResetFirstTestedFrame = 4;  // differences before this frame are the old image's
constexpr int kResetLastFrame = 31;        // replace at the latest on this pass

// Viewport position of a point through a world-to-clip matrix (as Camera::world_to_viewport_point
// does, without recomputing the camera's matrices for every vertex).
snowy::Vec2 viewport_of(const snowy::Mat4& world_to_clip, const snowy::Vec3& world) {
  const snowy::Vec4 c = world_to_clip * snowy::Vec4{world.x, world.y, world.z, 1};
  // Division by w gives -1 to 1 across the view, mapped here to 0 to 1: 0.5 becomes 0.75. Points
  // outside the view land outside that range, which the bounds test relies on.
  return {(c.x / c.w + 1) * 0.5f, (c.y / c.w + 1) * 0.5f};
}

snowy::Mat4 world_to_clip_of(const snowy::Camera& camera) {
  return camera.projection_matrix() * camera.world_to_camera_matrix();
}

}  // namespace

RegionCapture::RegionCapture() {
  expose("GetYUVTextures", [this] { GetYUVTextures(); });
  expose("MeshUpdate", [this] { MeshUpdate(); });
  expose("On_OutOfBounds", [this] { On_OutOfBounds(); });
  // The reset waits over several frames, so it has to be started as a task; the other operations
  // finish within the call.
  expose("ResetYUVTextures", [this] { start_task(ResetYUVTextures()); });
}

void RegionCapture::log_error(const std::string& text) const {
  if (snowy::Services* s = snowy::find_services(world()); s && s->log) s->log->error(text);
}

// --- Lifecycle ---------------------------------------------------------------------------------

void RegionCapture::start() { start_task(StartUp()); }

// The connection is kept so that on_disable can end it; its callback captures this.
void RegionCapture::on_enable() {
  pre_render_ = snowy::RenderSystem::of(world()).before_render.connect(
      [this](snowy::Camera& camera) { RCPreRender(camera); });
}

void RegionCapture::on_disable() { pre_render_.disconnect(); }

void RegionCapture::on_application_focus(bool focused) {
  // Losing focus only sets the flag, and the reset runs on return. A focus event without an
  // earlier loss starts nothing.
  if (!focused) {
    ResetBackgroundTextures = true;
  } else if (ResetBackgroundTextures) {
    start_task(ResetYUVTextures());
    ResetBackgroundTextures = false;
  }
}

// --- Start-up ----------------------------------------------------------------------------------

snowy::Task RegionCapture::StartUp() {
  // A scale of 1 is neutral, and it stays so unless FindBackgroundPlaneBounds measures a plane.
  KX = KY = 1;
  if (auto* renderer = object().get<snowy::Renderer>())
    RegionCaptureMaterial = renderer->material();
  // Without the custom option a preassigned material is dropped, so that the background plane has
  // to supply it. With the option, a preassigned material wins over the framework's.
  if (!UseCustomBackgroundMaterial)
    CustomBackgroundMaterial.reset();
  else if (!CustomBackgroundMaterial)
    find_framework_background();
  // The state loop starts only once Initialize has found everything.
  co_await Initialize();
  start_task(Check_StateLoop());
}

void RegionCapture::find_framework_background() {
  // Found by name: this component is built without the framework's headers.
  const snowy::ComponentType* type = snowy::TypeRegistry::global().find(kCameraBackgroundTypeName);
  snowy::Component* background = type ? type->find_first(world()) : nullptr;
  if (!background) return;
  // Set in the editor as well, though the material is then not read; MeshUpdate tests both
  // conditions before it uses the display transform.
  framework_background_ = true;
  if (!RunningInEditor)
    CustomBackgroundMaterial =
        snowy::property_as<std::shared_ptr<snowy::Material>>(*background, "material");
}

snowy::Task RegionCapture::Initialize() {
  for (;;) {
    std::string message = initialize_pass();
    // Success is judged by what has been found, not by the message, so a pass may leave a message
    // and still end the wait. A video texture alone is enough.
    const bool textured = VideoBackgroundTexure || tex_counter > 0;
    if (ARCamera && RegionMesh && textured) co_return;
    log_error("Restart Initialize - " + message);
    co_await snowy::end_of_frame();
  }
}

// Each pass keeps what earlier ones found and looks for the rest. Later steps overwrite the
// message, so the log names the last problem met.
std::string RegionCapture::initialize_pass() {
  std::string message;
  if (!ARCamera) {
    snowy::GameObject* found = world().find("ARCamera");
    if (!found) found = world().find_with_tag("MainCamera");
    if (found) ARCamera = found->get<snowy::Camera>();
    if (!ARCamera) message = "ARCamera could not be found";
  }
  // Clears only this object's layer bit: layer 8 removes bit 8 and leaves the other layers
  // visible. Repeating it on a later pass changes nothing.
  if (ARCamera && HideFromARCamera) ARCamera->culling_mask &= ~(1u << object().layer());

  if (!RegionMesh) {
    auto* filter = object().get<snowy::MeshFilter>();
    if (filter && filter->shared_mesh()) {
      RegionMesh = filter->mesh();
      // Positions are read from the mesh only once, here, and both coordinate arrays get the same
      // length, as MeshUpdate indexes them together.
      const auto v = RegionMesh->vertices();
      vertices.assign(v.begin(), v.end());
      uvs.assign(vertices.size(), {});
      uvs_tmp.assign(vertices.size(), {});
    } else {
      message = "MeshFilter could not be found";
    }
  }

  if (VideoBackgroundTexure && RegionCaptureMaterial)
    RegionCaptureMaterial->set_main_texture(VideoBackgroundTexure);

  // A plane with mesh and renderer replaces the material chosen so far, even when the custom
  // option is on.
  if (UseBackgroundPlane) {
    if (!BackgroundPlane) BackgroundPlane = world().find("BackgroundPlane");
    snowy::GameObject* plane = BackgroundPlane.get();
    auto* plane_filter = plane ? plane->get<snowy::MeshFilter>() : nullptr;
    auto* plane_renderer = plane ? plane->get<snowy::Renderer>() : nullptr;
    if (plane_filter && plane_filter->shared_mesh() && plane_renderer)
      CustomBackgroundMaterial = plane_renderer->shared_material();
    else
      message = "Searching BackgroundPlane";
  }

  // Must run before the checks below, because it sets the tex_counter they read.
  if (CustomBackgroundMaterial) GetYUVTextures();

  const char* source = UseCustomBackgroundMaterial ? "CustomBackground" : "BackgroundPlane";
  if (!CustomBackgroundMaterial)
    message = std::string("Searching ") + source + " material";
  else if (tex_counter == 0)
    message = std::string(source) + " material has no textures";
  return message;
}

void RegionCapture::GetYUVTextures() {
  // Counts only slots that hold a texture: three names with one empty slot give 2. At zero the
  // method returns before touching the region's material, and Initialize tries again unless a
  // video texture is set.
  tex_counter = 0;
  if (!CustomBackgroundMaterial || !RegionCaptureMaterial) return;
  const snowy::Material& background = *CustomBackgroundMaterial;
  for (const std::string& name : background.texture_names())
    if (background.texture(name)) ++tex_counter;
  if (tex_counter == 0) return;
  // The region gets its own copy, so it can hold textures that differ from the background's;
  // ResetYUVTextures depends on comparing the two.
  RegionCaptureMaterial = background.copy();
  for (const std::string& name : background.texture_names())
    if (auto texture = background.texture(name)) RegionCaptureMaterial->set_texture(name, texture);
  if (auto* renderer = object().get<snowy::Renderer>())
    renderer->set_material(RegionCaptureMaterial);
}

// --- Per render --------------------------------------------------------------------------------

void RegionCapture::RCPreRender(snowy::Camera& camera) {
  // Other cameras are skipped because the projection uses ARCamera alone. Running just before its
  // render keeps the coordinates in step with the pose being drawn.
  if (&camera == ARCamera.get() && RegionMesh) MeshUpdate();
}

void RegionCapture::MeshUpdate() {
  snowy::Camera* camera = ARCamera.get();
  if (!camera || !RegionMesh) return;

  float fx = 1, fy = 1;
  if (!RunningInEditor && framework_background_ && CustomBackgroundMaterial) {
    static const std::string kProperty = kDisplayTransformProperty;  // built once, not per call
    const snowy::Mat4 display = CustomBackgroundMaterial->get_matrix(kProperty);
    const float a = display(1, 0), b = display(1, 1);
    // Entries of 0.01 or less in size leave the factor at 1, since a scale near zero would squeeze
    // the coordinates to the centre. A used b always flips v: b = 0.8 turns a viewport y of 0.75
    // into 0.3 when KY is 1.
    if (std::fabs(a) > 0.01f) fx = a;
    if (std::fabs(b) > 0.01f) fy = -std::fabs(b);
  }

  const snowy::Mat4 to_clip = world_to_clip_of(*camera) * object().local_to_world();
  bool out_of_bounds = false;
  const size_t n = std::min(uvs.size(), vertices.size());
  for (size_t i = 0; i < n; ++i) {
    const snowy::Vec2 p = viewport_of(to_clip, vertices[i]);
    // Scaling is about the centre 0.5, so the middle of the view stays put: with fx 1 and KX 0.5,
    // a viewport x of 0.9 becomes 0.7.
    float u = fx * ((p.x - 0.5f) * KX) + 0.5f;
    float v = fy * ((p.y - 0.5f) * KY) + 0.5f;
    if (FlipX) u = 1 - u;
    if (FlipY) v = 1 - v;
    // The swap comes after the flips, so FlipX acts on what ends up as v: (0.2, 0.7) becomes (0.7,
    // 0.2).
    if (Rotate90) {
      uvs_tmp[i] = {v, u};
      u = uvs_tmp[i].x;
      v = uvs_tmp[i].y;
    }
    uvs[i] = {u, v};
    // The first vertex outside ends the testing for this call, so later vertices inside cannot
    // reset the flag. Exactly 0 and 1 count as inside. With the check off, the flag keeps its last
    // value.
    if (Check_OutOfBounds && !out_of_bounds) {
      out_of_bounds = u > 1 || v > 1 || u < 0 || v < 0;
      PlaneIsOutOfBounds = out_of_bounds;
    }
  }
  for (int channel = 0; channel < snowy::Mesh::kUvChannels; ++channel)
    RegionMesh->set_uvs(channel, uvs);
}

// --- Background plane and bounds ---------------------------------------------------------------

void RegionCapture::FindBackgroundPlaneBounds(snowy::GameObject& plane) {
  snowy::Camera* camera = ARCamera.get();
  auto* filter = plane.get<snowy::MeshFilter>();
  if (!camera || !filter || !filter->shared_mesh()) return;
  const std::shared_ptr<snowy::Mesh> mesh = filter->mesh();
  const snowy::Mat4 to_clip = world_to_clip_of(*camera) * plane.local_to_world();
  // Only the right and top edges are measured; the formula below takes the plane as centred in the
  // view.
  snowy::Vec2 max{0, 0};
  for (const snowy::Vec3& vertex : mesh->vertices()) {
    const snowy::Vec2 p = viewport_of(to_clip, vertex);
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
  }
  // For a centred plane this is one over its width in views: a right edge at 1.5 means it spans
  // -0.5 to 1.5, width 2, so KX is 0.5. An edge at exactly 1 gives 1.
  KX = 1 / ((max.x - 1) * 2 + 1);
  KY = 1 / ((max.y - 1) * 2 + 1);
}

snowy::Task RegionCapture::Check_StateLoop() {
  for (;;) {
    // Measured again on each round, so the scale follows changes of plane or camera. A custom
    // material skips this and keeps KX and KY as they are.
    if (!UseCustomBackgroundMaterial && UseBackgroundPlane && BackgroundPlane)
      FindBackgroundPlaneBounds(*BackgroundPlane);
    if (Check_OutOfBounds) On_OutOfBounds();
    co_await snowy::seconds(kStateLoopPeriod);
  }
}

void RegionCapture::On_OutOfBounds() {
  // Events fire on changes only, however often this is called. The new state is stored before the
  // enabled test, so a change made while disabled is not announced later.
  if (OutOfBounds_State == PlaneIsOutOfBounds) return;
  OutOfBounds_State = PlaneIsOutOfBounds;
  if (!enabled()) return;  // recorded without an event while disabled
  if (OutOfBounds_State)
    OutOfBounds.invoke();
  else
    ReturnInBounds.invoke();
}

// --- Texture reset -----------------------------------------------------------------------------

snowy::Task RegionCapture::ResetYUVTextures() {
  if (!CustomBackgroundMaterial || !RegionCaptureMaterial) {
    log_error("ResetYUVTextures: CustomBackgroundMaterial or RegionCaptureMaterial not found");
    co_return;
  }
  // The names are copied, so the list outlives the background material if that goes during the
  // waits.
  const std::vector<std::string> names = CustomBackgroundMaterial->texture_names();
  int frame_counter = 0;
  bool change_seen = false;
  for (;;) {
    if (CustomBackgroundMaterial && RegionCaptureMaterial)
      for (const std::string& name : names) {
        auto mine = RegionCaptureMaterial->texture(name);
        // A difference seen at counter 4 ends the loop after the fifth wait; with no difference it
        // ends after 31 waits.
        if (mine && mine != CustomBackgroundMaterial->texture(name) &&
            frame_counter >= kResetFirstTestedFrame)
          change_seen = true;
      }
    co_await snowy::end_of_frame();
    ++frame_counter;
    if (frame_counter >= kResetLastFrame || change_seen) break;
  }
  // Either material may have gone while we waited; then there is nothing left to refresh.
  if (!CustomBackgroundMaterial || !RegionCaptureMaterial) co_return;
  // Old textures are destroyed before the loop below overwrites the slots that lead to them. One
  // still shared with the background is spared, since the background is drawing with it.
  for (const std::string& name : names) {
    auto mine = RegionCaptureMaterial->texture(name);
    if (mine && mine != CustomBackgroundMaterial->texture(name)) mine->destroy();
  }
  for (const std::string& name : names)
    RegionCaptureMaterial->set_texture(name, CustomBackgroundMaterial->texture(name));
}

// The mesh arrays (vertices, uvs, uvs_tmp) and the two events have no text form.
void RegionCapture::declare_fields(snowy::Fields& fields) {
  fields.add("UseCustomBackgroundMaterial", UseCustomBackgroundMaterial);
  fields.add("CustomBackgroundMaterial", CustomBackgroundMaterial);
  fields.add("RegionCaptureMaterial", RegionCaptureMaterial);
  fields.add("UseBackgroundPlane", UseBackgroundPlane);
  fields.add("BackgroundPlane", BackgroundPlane);
  fields.add("VideoBackgroundTexure", VideoBackgroundTexure);
  fields.add("PlaneIsOutOfBounds", PlaneIsOutOfBounds);
  fields.add("OutOfBounds_State", OutOfBounds_State);
  fields.add("ResetBackgroundTextures", ResetBackgroundTextures);
  fields.add("Check_OutOfBounds", Check_OutOfBounds);
  fields.add("HideFromARCamera", HideFromARCamera);
  fields.add("FlipX", FlipX);
  fields.add("FlipY", FlipY);
  fields.add("Rotate90", Rotate90);
  fields.add("ARCamera", ARCamera);
  fields.add("RegionMesh", RegionMesh);
  fields.add("KX", KX);
  fields.add("KY", KY);
  fields.add("tex_counter", tex_counter);
}
