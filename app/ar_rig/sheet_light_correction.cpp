/*
 * Connects to the renderer's two camera events and does its work around the drawing of two
 * cameras. Before the probe camera draws, the probe mesh gets fresh texture coordinates and the
 * region's material; after the camera on this object has drawn, the probe's pixels give a light
 * estimate, which is applied to that camera's target texture. The probe therefore has to be drawn
 * before the capture camera in a frame, or the estimate comes from an older image. update() only
 * switches the probe camera on and off.
 */
#include "app/ar_rig/sheet_light_correction.h"

#include <array>
#include <cmath>

#include "app/ar_rig/region_capture.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"

namespace {

using snowy::Vec2;
using snowy::Vec3;

// The projective map of the plane (x, z) to (u, v) through four point pairs, as its 3 × 3 matrix
// row by row with the last entry 1; false when the points are degenerate.
bool homography(const std::array<Vec2, 4>& from, const std::array<Vec2, 4>& to,
                std::array<double, 9>& h) {
  // Each pair gives two linear equations in the eight unknowns: u = (h0x + h1y + h2) / (h6x + h7y
  // + 1), multiplied out, is h0x + h1y + h2 - uxh6 - uyh7 = u. Column 8 holds the right-hand side.
  double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    const double x = from[i].x, y = from[i].y, u = to[i].x, v = to[i].y;
    const double r0[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
    const double r1[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
    for (int k = 0; k < 9; ++k) a[2 * i][k] = r0[k], a[2 * i + 1][k] = r1[k];
  }
  // Gauss-Jordan elimination: each column is cleared above and below its pivot, so the matrix ends
  // up diagonal and each unknown takes one division.
  for (int col = 0; col < 8; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 8; ++r)
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    // Points that coincide or lie in a line leave a column without a usable pivot. h has not been
    // written at this stage.
    if (std::abs(a[pivot][col]) < 1e-12) return false;
    std::swap(a[col], a[pivot]);
    for (int r = 0; r < 8; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      // Starting at col is enough, as the pivot row's earlier entries are already zero.
      for (int k = col; k < 9; ++k) a[r][k] -= f * a[col][k];
    }
  }
  for (int i = 0; i < 8; ++i) h[i] = a[i][8] / a[i][i];
  h[8] = 1;
  return true;
}

// The division by w makes the map projective: in a tilted view w changes across the plane, so
// blending the corner values linearly would give other coordinates.
Vec2 apply(const std::array<double, 9>& h, double x, double y) {
  const double w = h[6] * x + h[7] * y + h[8];
  return {static_cast<float>((h[0] * x + h[1] * y + h[2]) / w),
          static_cast<float>((h[3] * x + h[4] * y + h[5]) / w)};
}

snowy::Mesh* mesh_of(snowy::GameObject* object) {
  auto* filter = object ? object->get<snowy::MeshFilter>() : nullptr;
  return filter && filter->shared_mesh() ? filter->shared_mesh().get() : nullptr;
}

}  // namespace

void SheetLightCorrection::start() {
  snowy::RenderSystem& render = snowy::RenderSystem::of(world());
  // The event comes for every camera, so the handler picks out its own; ProbeCamera is read at
  // each call and may be changed later.
  before_render_ = render.before_render.connect([this](snowy::Camera& camera) {
    if (&camera == ProbeCamera.get()) update_probe_uvs();
  });
  after_render_ = render.after_render.connect([this](snowy::Camera& camera) {
    if (&camera == object().get<snowy::Camera>()) correct(camera);
  });
}

void SheetLightCorrection::update() {
  snowy::Camera* capture = object().get<snowy::Camera>();
  if (snowy::Camera* probe = ProbeCamera.get())
    probe->set_enabled(CorrectLight && capture && capture->enabled());
}

void SheetLightCorrection::update_probe_uvs() {
  RegionCapture* region = Region ? Region->get<RegionCapture>() : nullptr;
  snowy::Mesh* probe = mesh_of(LightProbe.get());
  // Vertices and uvs are read with the same index below, so their counts must agree.
  if (!region || !probe || region->uvs.size() != region->vertices.size() ||
      region->vertices.size() < 4)
    return;
  // Runs once, as corners_ starts at -1. After that the region must keep its vertex order and the
  // probe its shape, because the indices and the copied vertices are reused.
  if (corners_[0] < 0) {
    // The grid's corners: the vertices farthest along each diagonal.
    const std::vector<Vec3>& v = region->vertices;
    for (int k = 0; k < 4; ++k) {
      // k = 0 to 3 gives the signs (-,-), (+,-), (+,+), (-,+) for x and z. For k = 1 the largest x
      // - z wins: on a grid from -1 to 1 that is the vertex (1, -1).
      const float sx = (k == 1 || k == 2) ? 1.0f : -1.0f, sz = k >= 2 ? 1.0f : -1.0f;
      int best = 0;
      for (int i = 1; i < static_cast<int>(v.size()); ++i)
        if (sx * v[i].x + sz * v[i].z > sx * v[best].x + sz * v[best].z) best = i;
      corners_[k] = best;
    }
    probe_vertices_.assign(probe->vertices().begin(), probe->vertices().end());
    probe_uvs_.resize(probe_vertices_.size());
  }
  std::array<Vec2, 4> from, to;
  for (int k = 0; k < 4; ++k) {
    from[k] = {region->vertices[corners_[k]].x, region->vertices[corners_[k]].z};
    to[k] = region->uvs[corners_[k]];
  }
  std::array<double, 9> h;
  // Degenerate corners leave the probe with the coordinates it had before.
  if (!homography(from, to, h)) return;
  // Both meshes use their local x and z here, so they must share one space. Probe points outside
  // the region get their coordinates from the same map, extended.
  for (size_t i = 0; i < probe_vertices_.size(); ++i)
    probe_uvs_[i] = apply(h, probe_vertices_[i].x, probe_vertices_[i].z);
  for (int channel = 0; channel < snowy::Mesh::kUvChannels; ++channel)
    probe->set_uvs(channel, probe_uvs_);
  // The region's material carries the camera image (it is replaced when the image source is).
  auto* from_renderer = Region->get<snowy::Renderer>();
  // Region and LightProbe are known to be set here, since a mesh or component was found on each
  // above.
  auto* to_renderer = LightProbe->get<snowy::Renderer>();
  if (from_renderer && to_renderer &&
      to_renderer->shared_material() != from_renderer->shared_material())
    to_renderer->set_shared_material(from_renderer->shared_material());
}

void SheetLightCorrection::correct(snowy::Camera& camera) {
  // Cleared first, so that an early return does not leave an earlier frame's light behind.
  Light = {};
  snowy::Camera* probe_camera = ProbeCamera.get();
  if (!CorrectLight || !Print || !probe_camera || !probe_camera->target_texture ||
      !camera.target_texture)
    return;
  const snowy::RenderTexture& probe = *probe_camera->target_texture;
  // The estimate receives only the probe's pixel data, without a size, so the size must be that of
  // the print.
  if (probe.width() != Print->width() || probe.height() != Print->height()) return;
  Light = snowy::ar::estimate_print_light(probe.data(), *Print);
  snowy::RenderTexture& texture = *camera.target_texture;
  // The pixels are changed in place: whatever reads the texture before this handler has run gets
  // the uncorrected colours.
  snowy::ar::remove_print_light(texture.data(), texture.width(), texture.height(), Light);
}

void SheetLightCorrection::declare_fields(snowy::Fields& fields) {
  fields.add("CorrectLight", CorrectLight);
  fields.add("Region", Region);
  fields.add("LightProbe", LightProbe);
  fields.add("ProbeCamera", ProbeCamera);
  fields.add("LightValid", [this] { return snowy::format_field_value(Light.valid); });
}
