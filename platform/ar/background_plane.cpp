#include "platform/ar/background_plane.h"

#include <cmath>
#include <numbers>

#include "platform/ar/ar_session.h"
#include "platform/ar/camera_background.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"

namespace snowy::ar {

void BackgroundPlane::update() { refresh(); }

void BackgroundPlane::refresh() {
  const CameraImage* image = acquire_camera_image(world());
  auto* renderer = object().get<MeshRenderer>();
  auto* filter = object().get<MeshFilter>();
  if (!image || image->empty() || !renderer || !filter) return;
  if (!renderer->shared_material())
    renderer->set_shared_material(
        std::make_shared<Material>(Shader::camera_background, "BackgroundPlane"));
  if (image->version != version_) {
    put_camera_image(*renderer->shared_material(), *image, /*bottom_row_first=*/true);
    version_ = image->version;
  }

  GameObject* parent = object().parent();
  Camera* camera = parent ? parent->get<Camera>() : nullptr;
  const int w = camera ? camera->pixel_width() : world().screen().width;
  const int h = camera ? camera->pixel_height() : world().screen().height;
  geometry_ =
      display_geometry(camera_intrinsics(world(), *image), w, h, world().screen().orientation);
  if (camera) camera->field_of_view = geometry_.field_of_view;

  // The screen's part of the plane spans the view at `distance`; the whole image overhangs it.
  const float aspect = h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
  const float view_h =
      2 * distance * std::tan(geometry_.field_of_view * std::numbers::pi_v<float> / 360.0f);
  const float half_w = 0.5f * view_h * aspect / geometry_.visible_x;
  const float half_h = 0.5f * view_h / geometry_.visible_y;
  object().local_position = {0, 0, distance};
  object().local_rotation = Quat::identity();
  object().local_scale = {1, 1, 1};

  std::shared_ptr<Mesh> mesh = filter->mesh();
  if (!mesh || mesh->vertex_count() != 4) {
    mesh = Mesh::make_quad(1, 1);
    filter->set_shared_mesh(mesh);
    mesh = filter->mesh();
  }
  std::vector<Vec3> vertices(mesh->vertices().begin(), mesh->vertices().end());
  std::vector<Vec2> uvs(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    // Which corner of the plane (0 or 1 across, 0 or 1 up) the vertex is.
    const float a = vertices[i].x > 0 ? 1.0f : 0.0f, b = vertices[i].y > 0 ? 1.0f : 0.0f;
    vertices[i] = {(2 * a - 1) * half_w, (2 * b - 1) * half_h, 0};
    // The viewport point of that corner, and the image point it shows. Rows are stored bottom
    // to top, so texture v is the image's v measured from its top.
    const Vec2 viewport{0.5f + (a - 0.5f) / geometry_.visible_x,
                        0.5f + (b - 0.5f) / geometry_.visible_y};
    uvs[i] = viewport_to_image(geometry_.transform, viewport);
  }
  mesh->set_vertices(vertices);
  mesh->set_uvs(0, uvs);
}

}  // namespace snowy::ar
