/*
 * Gives a mesh the texture coordinates at which the camera image shows the region it covers.
 * StartUp repeats Initialize until camera, mesh and source textures are found, then starts
 * Check_StateLoop, which refreshes KX and KY and raises the bounds events. Just before ARCamera
 * renders, MeshUpdate projects the vertices, writes the coordinates and sets PlaneIsOutOfBounds,
 * which the loop reads later. CustomBackgroundMaterial is the source of the image and
 * RegionCaptureMaterial the material drawn here; ResetYUVTextures brings the second back in step
 * with the first.
 */
#include "app/ar_rig/region_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "platform/ar/background_plane.h"
#include "platform/ar/camera_background.h"
#include "platform/ar/tracked_image.h"
#include "platform/ar/tracking.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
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
  // The divide by w gives -1..1 across the view, which is then moved to 0..1: a quotient of 0
  // lands on 0.5, one of 1 on 1.
  const snowy::Vec4 c = world_to_clip * snowy::Vec4{world.x, world.y, world.z, 1};
  return {(c.x / c.w + 1) * 0.5f, (c.y / c.w + 1) * 0.5f};
}

// How viewport positions become texture coordinates: scaled about the centre, then flipped.
struct UvMapping {
  // kx and ky scale the offset from the centre first, then fx and fy. A negative factor mirrors
  // about 0.5 by itself: position 0.75 with kx 1 and fx -1 becomes 0.25, before flip_x is applied.
  float fx, fy, kx, ky;
  bool flip_x, flip_y;
};

// The texture coordinates of n vertices (viewport_of, then the mapping; with `swapped`, u and v
// trade places and the swapped pair is also written there). True when one lies outside 0..1.
bool project_to_uvs(const snowy::Mat4& to_clip, const UvMapping& map, const snowy::Vec3* vertices,
                    snowy::Vec2* uvs, snowy::Vec2* swapped, size_t n) {
  // Row 2 of the matrix gives the depth, which texture coordinates do not need, so it is not read.
  const float m00 = to_clip(0, 0), m01 = to_clip(0, 1), m02 = to_clip(0, 2), m03 = to_clip(0, 3);
  const float m10 = to_clip(1, 0), m11 = to_clip(1, 1), m12 = to_clip(1, 2), m13 = to_clip(1, 3);
  const float m30 = to_clip(3, 0), m31 = to_clip(3, 1), m32 = to_clip(3, 2), m33 = to_clip(3, 3);
  // 1 - u as a multiply-add: the same value as the subtraction.
  const float su = map.flip_x ? -1.0f : 1.0f, bu = map.flip_x ? 1.0f : 0.0f;
  const float sv = map.flip_y ? -1.0f : 1.0f, bv = map.flip_y ? 1.0f : 0.0f;
  int outside = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Four vertices at a time, the same operations in the same order as the loop below.
  {
    const __m128 one = _mm_set1_ps(1), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
    const __m128 fx = _mm_set1_ps(map.fx), fy = _mm_set1_ps(map.fy);
    const __m128 kx = _mm_set1_ps(map.kx), ky = _mm_set1_ps(map.ky);
    const __m128 vsu = _mm_set1_ps(su), vbu = _mm_set1_ps(bu);
    const __m128 vsv = _mm_set1_ps(sv), vbv = _mm_set1_ps(bv);
    // One matrix row times (x, y, z, 1). The terms are added from left to right as in the scalar
    // loop, because float sums round differently in another order.
    auto row = [](__m128 x, __m128 y, __m128 z, float a, float b, float c, float d) {
      __m128 r = _mm_mul_ps(_mm_set1_ps(a), x);
      r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(b), y));
      r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(c), z));
      return _mm_add_ps(r, _mm_set1_ps(d));
    };
    __m128 out = _mm_setzero_ps();
    // The loads and stores below treat the arrays as plain runs of floats; padding in either type
    // would shift the components after it.
    static_assert(sizeof(snowy::Vec3) == 3 * sizeof(float) &&
                  sizeof(snowy::Vec2) == 2 * sizeof(float));
    // The three loads read 12 floats, exactly four vertices, so nothing past the array is touched.
    // With n = 10 this loop handles vertices 0 to 7 and leaves 8 and 9 to the scalar loop.
    for (; i + 4 <= n; i += 4) {
      const float* f = &vertices[i].x;
      const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
      // x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3 to x0..x3, y0..y3, z0..z3.
      const __m128 x =
          _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
      // _MM_SHUFFLE names its picks from the last lane to the first. The inner shuffles give y0 y0
      // y1 y1 and y2 y2 y3 y3; the outer one takes lanes 0 and 2 of each, which makes y0 y1 y2 y3.
      const __m128 y =
          _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                         _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 z =
          _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                         _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 cx = row(x, y, z, m00, m01, m02, m03);
      const __m128 cy = row(x, y, z, m10, m11, m12, m13);
      const __m128 cw = row(x, y, z, m30, m31, m32, m33);
      const __m128 px = _mm_mul_ps(_mm_add_ps(_mm_div_ps(cx, cw), one), half);
      const __m128 py = _mm_mul_ps(_mm_add_ps(_mm_div_ps(cy, cw), one), half);
      const __m128 u = _mm_add_ps(
          vbu,
          _mm_mul_ps(vsu, _mm_add_ps(_mm_mul_ps(fx, _mm_mul_ps(_mm_sub_ps(px, half), kx)), half)));
      const __m128 v = _mm_add_ps(
          vbv,
          _mm_mul_ps(vsv, _mm_add_ps(_mm_mul_ps(fy, _mm_mul_ps(_mm_sub_ps(py, half), ky)), half)));
      // Gathers the result over all blocks, lane by lane. The comparisons are strict, so a
      // coordinate of exactly 0 or 1 still counts as inside.
      out = _mm_or_ps(out, _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(u, one), _mm_cmpgt_ps(v, one)),
                                     _mm_or_ps(_mm_cmplt_ps(u, zero), _mm_cmplt_ps(v, zero))));
      const __m128 first = swapped ? v : u, second = swapped ? u : v;
      // Interleaves the two lanes into pairs: lo holds those of vertices i and i + 1, hi those of
      // i + 2 and i + 3, ready to be stored as two Vec2 each.
      const __m128 lo = _mm_unpacklo_ps(first, second), hi = _mm_unpackhi_ps(first, second);
      _mm_storeu_ps(&uvs[i].x, lo);
      _mm_storeu_ps(&uvs[i + 2].x, hi);
      if (swapped) {
        _mm_storeu_ps(&swapped[i].x, lo);
        _mm_storeu_ps(&swapped[i + 2].x, hi);
      }
    }
    // One bit per lane, merged over all blocks, so the value tells whether a vertex lies outside
    // but not which one.
    outside = _mm_movemask_ps(out);
  }
#endif
  // Takes the vertices left over from the blocks of four, or all of them where SSE2 is not
  // available.
  for (; i < n; ++i) {
    const float x = vertices[i].x, y = vertices[i].y, z = vertices[i].z;
    const float cx = m00 * x + m01 * y + m02 * z + m03;
    const float cy = m10 * x + m11 * y + m12 * z + m13;
    const float cw = m30 * x + m31 * y + m32 * z + m33;
    const float px = (cx / cw + 1) * 0.5f, py = (cy / cw + 1) * 0.5f;
    const float u = bu + su * (map.fx * ((px - 0.5f) * map.kx) + 0.5f);
    const float v = bv + sv * (map.fy * ((py - 0.5f) * map.ky) + 0.5f);
    outside |= (u > 1) | (v > 1) | (u < 0) | (v < 0);
    uvs[i] = swapped ? snowy::Vec2{v, u} : snowy::Vec2{u, v};
    if (swapped) swapped[i] = uvs[i];
  }
  return outside != 0;
}

snowy::Mat4 world_to_clip_of(const snowy::Camera& camera) {
  return camera.projection_matrix() * camera.world_to_camera_matrix();
}

}  // namespace

RegionCapture::RegionCapture() {
  expose("GetYUVTextures", [this] { GetYUVTextures(); });
  expose("MeshUpdate", [this] { MeshUpdate(); });
  expose("On_OutOfBounds", [this] { On_OutOfBounds(); });
  // ResetYUVTextures is a coroutine that waits over several frames, so its task is handed to
  // start_task instead of being run like the plain calls above.
  expose("ResetYUVTextures", [this] { start_task(ResetYUVTextures()); });
}

void RegionCapture::log_error(const std::string& text) const {
  if (snowy::Services* s = snowy::find_services(world()); s && s->log) s->log->error(text);
}

// --- Lifecycle ---------------------------------------------------------------------------------

void RegionCapture::start() { start_task(StartUp()); }

// The handler captures this, so the connection is kept in pre_render_ and cut in on_disable; while
// disabled the component gets no call before a render.
void RegionCapture::on_enable() {
  pre_render_ = snowy::RenderSystem::of(world()).before_render.connect(
      [this](snowy::Camera& camera) { RCPreRender(camera); });
}

void RegionCapture::on_disable() { pre_render_.disconnect(); }

void RegionCapture::on_application_focus(bool focused) {
  if (!focused) {
    // Losing the focus just sets the flag. The reset starts when the focus comes back, and a
    // report of focus without a loss before it finds the flag clear and starts nothing.
    ResetBackgroundTextures = true;
  } else if (ResetBackgroundTextures) {
    start_task(ResetYUVTextures());
    ResetBackgroundTextures = false;
  }
}

// --- Start-up ----------------------------------------------------------------------------------

snowy::Task RegionCapture::StartUp() {
  // 1 is the neutral scale, in force until FindBackgroundPlaneBounds has measured the plane.
  KX = KY = 1;
  if (auto* renderer = object().get<snowy::Renderer>())
    RegionCaptureMaterial = renderer->material();
  // Without the custom background, a material set by the scene is dropped so that initialize_pass
  // has to take the plane's. With it, a material already set is kept and no search is made, which
  // leaves framework_background_ as it was.
  if (!UseCustomBackgroundMaterial)
    CustomBackgroundMaterial.reset();
  else if (!CustomBackgroundMaterial)
    find_framework_background();
  co_await Initialize();
  start_task(Check_StateLoop());
}

void RegionCapture::find_framework_background() {
  if (snowy::ar::CameraBackground* given = camera_background.get()) {
    // Set in the editor too, although no material is taken there.
    framework_background_ = true;
    if (!RunningInEditor) CustomBackgroundMaterial = given->material();
    return;
  }
  // A scene that hands none: the first background of the scene.
  snowy::ar::CameraBackground* background = world().find_first<snowy::ar::CameraBackground>();
  if (!background) return;
  framework_background_ = true;
  if (!RunningInEditor) CustomBackgroundMaterial = background->material();
}

snowy::Task RegionCapture::Initialize() {
  // There is no limit on the tries: one pass per frame, each failure logged, until the camera, the
  // mesh and an image source are all there.
  for (;;) {
    std::string message = initialize_pass();
    const bool textured = VideoBackgroundTexure || tex_counter > 0;
    // The three conditions decide, not the message. With VideoBackgroundTexure set and no
    // background material, the pass returns a message and start-up still ends here.
    if (ARCamera && RegionMesh && textured) co_return;
    log_error("Restart Initialize - " + message);
    co_await snowy::end_of_frame();
  }
}

// One try at finding what is missing. The camera, mesh and plane found by an earlier pass are kept
// and not searched for again. A later step overwrites the message of an earlier one, so the caller
// sees the last problem met.
std::string RegionCapture::initialize_pass() {
  std::string message;
  if (!ARCamera) {
    snowy::GameObject* found = world().find("ARCamera");
    if (!found) found = world().find_with_tag("MainCamera");
    if (found) ARCamera = found->get<snowy::Camera>();
    if (!ARCamera) message = "ARCamera could not be found";
  }
  // Clears the bit of this object's layer, for layer 8 the value 256. The mask works by layer, so
  // ARCamera leaves out other objects on that layer too. Repeating it on a later pass changes
  // nothing.
  if (ARCamera && HideFromARCamera) ARCamera->culling_mask &= ~(1u << object().layer());

  if (!RegionMesh) {
    auto* filter = object().get<snowy::MeshFilter>();
    if (filter && filter->shared_mesh()) {
      RegionMesh = filter->mesh();
      const auto v = RegionMesh->vertices();
      // The positions are copied once and MeshUpdate projects this copy, so vertices changed in
      // the mesh later do not reach it. uvs and uvs_tmp get the same length, one entry per vertex.
      vertices.assign(v.begin(), v.end());
      uvs.assign(vertices.size(), {});
      uvs_tmp.assign(vertices.size(), {});
    } else {
      message = "MeshFilter could not be found";
    }
  }

  if (VideoBackgroundTexure && RegionCaptureMaterial)
    RegionCaptureMaterial->set_main_texture(VideoBackgroundTexure);

  // This does not depend on UseCustomBackgroundMaterial: with both set, the plane's material
  // replaces the custom one once the plane is found. The plane needs a mesh as well as a renderer,
  // since FindBackgroundPlaneBounds measures that mesh.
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

  // Has to come after the plane's material is looked up. It sets tex_counter, on which the message
  // below and the test in Initialize depend.
  if (CustomBackgroundMaterial) GetYUVTextures();

  const char* source = UseCustomBackgroundMaterial ? "CustomBackground" : "BackgroundPlane";
  if (!CustomBackgroundMaterial)
    message = std::string("Searching ") + source + " material";
  else if (tex_counter == 0)
    message = std::string(source) + " material has no textures";
  return message;
}

void RegionCapture::GetYUVTextures() {
  tex_counter = 0;
  if (!CustomBackgroundMaterial || !RegionCaptureMaterial) return;
  const snowy::Material& background = *CustomBackgroundMaterial;
  for (const std::string& name : background.texture_names())
    if (background.texture(name)) ++tex_counter;
  // The background may have its texture names before it has textures. The capture's material then
  // stays as it is, and the zero count makes Initialize try again unless there is a video texture.
  if (tex_counter == 0) return;
  // The region draws with a copy, so ResetYUVTextures can later exchange its textures without
  // altering the background's material.
  RegionCaptureMaterial = background.copy();
  for (const std::string& name : background.texture_names())
    if (auto texture = background.texture(name)) RegionCaptureMaterial->set_texture(name, texture);
  if (auto* renderer = object().get<snowy::Renderer>())
    renderer->set_material(RegionCaptureMaterial);
}

// --- Per render --------------------------------------------------------------------------------

void RegionCapture::RCPreRender(snowy::Camera& camera) {
  // The coordinates belong to ARCamera's view, so renders by other cameras do not recompute them;
  // those cameras draw the region with the ones from ARCamera's latest render.
  if (&camera == ARCamera.get() && RegionMesh) MeshUpdate();
}

void RegionCapture::MeshUpdate() {
  snowy::Camera* camera = ARCamera.get();
  if (!camera || !RegionMesh) return;

  float fx = 1, fy = 1;
  if (!RunningInEditor && framework_background_ && CustomBackgroundMaterial) {
    static const std::string kProperty = kDisplayTransformProperty;  // built once, not per call
    const snowy::Mat4 display = CustomBackgroundMaterial->get_matrix(kProperty);
    // Only these two entries of the display transform are used. One within 0.01 of zero leaves its
    // factor at 1, as a factor near 0 would press the coordinates together at 0.5. a keeps its
    // sign while b is made negative: a = 0 and b = 0.75 give fx = 1 and fy = -0.75, which mirrors
    // v.
    const float a = display(1, 0), b = display(1, 1);
    if (std::fabs(a) > 0.01f) fx = a;
    if (std::fabs(b) > 0.01f) fy = -std::fabs(b);
  }

  // Joined into one local-to-clip matrix, so each vertex costs a single product and the copied
  // local positions can be used as they are.
  const snowy::Mat4 to_clip = world_to_clip_of(*camera) * object().local_to_world();
  const size_t n = std::min(uvs.size(), vertices.size());
  // With Rotate90 the projection writes n pairs to uvs_tmp as well, so it must be at least that
  // long.
  if (Rotate90 && uvs_tmp.size() < n) uvs_tmp.resize(n);
  const UvMapping mapping{fx, fy, KX, KY, FlipX, FlipY};
  const bool out_of_bounds = project_to_uvs(to_clip, mapping, vertices.data(), uvs.data(),
                                            Rotate90 ? uvs_tmp.data() : nullptr, n);
  // An empty mesh says nothing about the bounds, so the last answer stands. The events are not
  // raised here but by On_OutOfBounds.
  if (Check_OutOfBounds && n > 0) PlaneIsOutOfBounds = out_of_bounds;
  check_alignment(to_clip);
  // Each channel gets the same coordinates, so it does not matter which of them the material
  // reads.
  for (int channel = 0; channel < snowy::Mesh::kUvChannels; ++channel)
    RegionMesh->set_uvs(channel, uvs);
}

// --- Alignment with the detected sheet --------------------------------------------------------

const std::vector<size_t>& RegionCapture::corner_vertices() {
  // The indices are found once and kept. Without vertices the empty list is returned and the
  // search is made again at the next call.
  if (!corner_vertices_.empty() || vertices.empty()) return corner_vertices_;
  // The mesh's outermost vertices along the diagonals of its two widest axes: a quad's or a
  // grid's four corners.
  snowy::Vec3 lo = vertices[0], hi = vertices[0];
  for (const snowy::Vec3& v : vertices) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  // The axis with the least spread is taken as the mesh's thickness and left out. A flat sheet
  // with spreads 10, 0 and 7 has thin = 1, so a = 0 and b = 2: the corners are sought in x and z.
  const float spread[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  const int thin = spread[0] <= spread[1] && spread[0] <= spread[2] ? 0
                   : spread[1] <= spread[2]                         ? 1
                                                                    : 2;
  const int a = thin == 0 ? 1 : 0, b = thin == 2 ? 1 : 2;
  auto axis = [](const snowy::Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; };
  // The sign pairs go round the four corners in turn. For corners at x = ±5 and z = ±3.5, the pair
  // (1, -1) scores highest, 8.5, at (5, -3.5). The comparison is strict, so the first of several
  // equal vertices wins.
  for (const auto& [sa, sb] : {std::pair{1, 1}, {1, -1}, {-1, -1}, {-1, 1}}) {
    size_t best = 0;
    for (size_t i = 1; i < vertices.size(); ++i)
      if (sa * axis(vertices[i], a) + sb * axis(vertices[i], b) >
          sa * axis(vertices[best], a) + sb * axis(vertices[best], b))
        best = i;
    corner_vertices_.push_back(best);
  }
  return corner_vertices_;
}

void RegionCapture::check_alignment(const snowy::Mat4& to_clip) {
  // The tracked image the region lies on (the content moves under it once the sheet is found),
  // and where the detector saw it.
  snowy::ar::TrackedImage* tracked = nullptr;
  // Climbs from the parent upwards and stops at the nearest tracked image; the region's own object
  // is not looked at.
  for (snowy::GameObject* o = object().parent(); o && !tracked; o = o->parent())
    tracked = o->get<snowy::ar::TrackedImage>();
  const snowy::ar::SheetInImage in_image =
      tracked ? tracked->in_image() : snowy::ar::SheetInImage{};
  // The display transform of the image source the coordinates are taken for.
  const snowy::ar::DisplayGeometry* background = nullptr;
  if (!UseCustomBackgroundMaterial && UseBackgroundPlane && BackgroundPlane) {
    if (auto* plane = BackgroundPlane->get<snowy::ar::BackgroundPlane>())
      background = &plane->geometry();
  } else if (auto* camera = world().find_first<snowy::ar::CameraBackground>()) {
    background = &camera->geometry();
  }
  // This test also guards the use of tracked below: when there is none, in_image is a default
  // SheetInImage, which must answer false to known().
  if (!in_image.known() || !background) {
    // -1 stands for not measured. CaptureLinesUp keeps its value, so a sheet that drops out for a
    // while causes no message by itself.
    CaptureCornerError = -1;
    return;
  }
  const snowy::Mat4 display = background->transform;
  // Takes a point from the region's space through the world into the sheet's, where x and z are
  // the coordinates on the paper.
  const snowy::Mat4 sheet_from_local =
      tracked->object().local_to_world().inverse() * object().local_to_world();
  float worst = 0;
  for (size_t i : corner_vertices()) {
    const snowy::Vec3 on_sheet = sheet_from_local.transform_point(vertices[i]);
    const snowy::Vec2 seen = in_image.image_point(on_sheet.x, on_sheet.z);
    const snowy::Vec2 p = viewport_of(to_clip, vertices[i]);
    // The viewport point has no depth, so column 2 is skipped and column 3 adds the shift. Both
    // points are then fractions of the image, and the size turns their distance into pixels: 0.01
    // apart in u alone on an image 1920 wide is 19.2 px.
    const float u = display(0, 0) * p.x + display(0, 1) * p.y + display(0, 3);
    const float v = display(1, 0) * p.x + display(1, 1) * p.y + display(1, 3);
    worst = std::max(worst, std::hypot((u - seen.x) * static_cast<float>(in_image.width),
                                       (v - seen.y) * static_cast<float>(in_image.height)));
  }
  CaptureCornerError = worst;
  const bool lines_up = worst <= kCaptureTolerance;
  // A message is logged when the state changes, not on each render; an error equal to the
  // tolerance still counts as lined up.
  if (lines_up == CaptureLinesUp) return;
  CaptureLinesUp = lines_up;
  char text[160];
  if (lines_up)
    std::snprintf(text, sizeof text, "RegionCapture: the capture lines up with the sheet again");
  else
    std::snprintf(text, sizeof text,
                  "RegionCapture: the capture's corners lie %.1f px off the sheet as detected",
                  static_cast<double>(worst));
  log_error(text);
}

// --- Background plane and bounds ---------------------------------------------------------------

void RegionCapture::FindBackgroundPlaneBounds(snowy::GameObject& plane) {
  snowy::Camera* camera = ARCamera.get();
  auto* filter = plane.get<snowy::MeshFilter>();
  if (!camera || !filter || !filter->shared_mesh()) return;
  const std::shared_ptr<snowy::Mesh> mesh = filter->mesh();
  const snowy::Mat4 to_clip = world_to_clip_of(*camera) * plane.local_to_world();
  snowy::Vec2 max{0, 0};
  for (const snowy::Vec3& vertex : mesh->vertices()) {
    const snowy::Vec2 p = viewport_of(to_clip, vertex);
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
  }
  // Maps the plane's far edge to 1. If the plane reaches 1.5 in the viewport, KX = 1 / (0.5 * 2 +
  // 1) = 0.5, and MeshUpdate turns 1.5 into (1.5 - 0.5) * 0.5 + 0.5 = 1. Just the upper edge is
  // measured, so the plane is taken to be centred in the view.
  KX = 1 / ((max.x - 1) * 2 + 1);
  KY = 1 / ((max.y - 1) * 2 + 1);
}

snowy::Task RegionCapture::Check_StateLoop() {
  for (;;) {
    // The same test as in check_alignment: the plane is measured when it is the source of the
    // image. The new scale takes effect at the next MeshUpdate.
    if (!UseCustomBackgroundMaterial && UseBackgroundPlane && BackgroundPlane)
      FindBackgroundPlaneBounds(*BackgroundPlane);
    // Looks at the latest value from MeshUpdate, so leaving the bounds and returning between two
    // turns of the loop raises no event.
    if (Check_OutOfBounds) On_OutOfBounds();
    co_await snowy::seconds(kStateLoopPeriod);
  }
}

void RegionCapture::On_OutOfBounds() {
  if (OutOfBounds_State == PlaneIsOutOfBounds) return;
  // Stored before the event is raised, so a listener that calls On_OutOfBounds again returns at
  // the test above instead of raising it twice.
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
  // A copy of the names, since the wait below spans frames in which the material may be replaced.
  const std::vector<std::string> names = CustomBackgroundMaterial->texture_names();
  int frame_counter = 0;
  bool change_seen = false;
  for (;;) {
    if (CustomBackgroundMaterial && RegionCaptureMaterial)
      for (const std::string& name : names) {
        // Waits for the background to show a texture other than the capture's. A difference
        // present from the start is ignored until frame_counter is 4; that pass still waits for
        // the end of its frame and the loop ends with the counter at 5. Without a difference it
        // ends at 31.
        auto mine = RegionCaptureMaterial->texture(name);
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
  for (const std::string& name : names) {
    auto mine = RegionCaptureMaterial->texture(name);
    // Destroys an old texture that the background no longer uses; one that both materials share is
    // spared. This has to come before the next loop, which overwrites the capture's references to
    // the old textures.
    if (mine && mine != CustomBackgroundMaterial->texture(name)) mine->destroy();
  }
  for (const std::string& name : names)
    RegionCaptureMaterial->set_texture(name, CustomBackgroundMaterial->texture(name));
}

// The mesh arrays (vertices, uvs, uvs_tmp) and the two events have no text form.
void RegionCapture::declare_fields(snowy::Fields& fields) {
  // framework_background_ and the cached corner indices are not listed either: both are worked out
  // at run time.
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
  fields.add("camera_background", camera_background);
  fields.add("RegionMesh", RegionMesh);
  fields.add("KX", KX);
  fields.add("KY", KY);
  fields.add("tex_counter", tex_counter);
  fields.add("CaptureCornerError", CaptureCornerError);
  fields.add("CaptureLinesUp", CaptureLinesUp);
}
