#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/png.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"

namespace snowy {
namespace {

TEST(Screenshot, AnyCameraRendersIntoAPictureOfItsOwnAndAPngFile) {
  World world;
  RenderSystem& rs = install_render_system(world);
  GameObject& eye = world.create("eye");
  eye.local_position = {0, 0, -5};
  Camera& camera = eye.add<Camera>();
  camera.orthographic = true;
  camera.orthographic_size = 1;
  auto target = make_render_texture(4, 4);
  camera.target_texture = target;
  GameObject& quad = world.create("quad");
  quad.add<MeshFilter>().set_shared_mesh(Mesh::make_quad(1, 2));
  auto material = make_material(Shader::unlit);
  material->set_main_color(Color::from_bytes(10, 200, 30));
  quad.add<MeshRenderer>().set_shared_material(material);

  Image picture = rs.render_camera_to_image(camera, 40, 20);
  ASSERT_EQ(picture.width, 40);
  EXPECT_EQ(picture.at(20, 10), (Rgba{10, 200, 30, 255}));
  EXPECT_EQ(picture.at(2, 10), (Rgba{0, 0, 0, 255}));
  EXPECT_FALSE(target->created());  // the camera's own target is left alone

  const std::string path =
      (std::filesystem::temp_directory_path() / "snowy_screenshot_test.png").string();
  ASSERT_EQ(write_png_file(picture, path), "");
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto decoded = decode_png(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.image.pixels, picture.pixels);
  std::filesystem::remove(path);
  EXPECT_NE(write_png_file(picture, "/nonexistent-folder/x.png"), "");
  EXPECT_NE(write_png_file(Image(), path), "");
}

}  // namespace
}  // namespace snowy

namespace snowy {
namespace {

// The camera image drawn flat (orthographic, no depth buffer) fills whole runs of pixels at once;
// it must give the picture that the pixel-by-pixel path (with a depth buffer) gives, for an RGBA
// image and for luminance/chrominance planes.
std::shared_ptr<Texture> plane_texture(TextureFormat format, int width, int height, int seed) {
  const int channels = channel_count(format);
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * channels);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 37 + seed * (i / 7)) % 256);
  auto texture = std::make_shared<Texture>(width, height, format);
  texture->set_data(format, width, height, bytes);
  return texture;
}

class CameraBackgroundRuns : public testing::TestWithParam<bool> {};

TEST_P(CameraBackgroundRuns, MatchThePixelByPixelPath) {
  const bool planes = GetParam();
  World world;
  RenderSystem& rs = install_render_system(world);
  Image picture(37, 23);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      picture.set(x, y, {uint8_t(x * 7), uint8_t(y * 11), uint8_t((x * y) % 251), 255});
  auto material = make_material(Shader::camera_background, make_texture(picture));
  if (planes) {
    material->set_texture("_textureY", plane_texture(TextureFormat::r8, 37, 23, 3));
    material->set_texture("_textureCbCr", plane_texture(TextureFormat::rg8, 19, 12, 5));
  }
  GameObject& quad = world.create("quad");
  auto mesh = Mesh::make_grid(5, 4, 1.6f, 1.2f);
  // Coordinates running past the picture on two sides, so clamping is covered as well.
  std::vector<Vec2> uv(mesh->vertex_count());
  for (size_t i = 0; i < uv.size(); ++i)
    uv[i] = {mesh->vertices()[i].x * 0.9f + 0.55f, mesh->vertices()[i].y * -0.8f + 0.4f};
  mesh->set_uvs(0, uv);
  quad.add<MeshFilter>().set_shared_mesh(mesh);
  quad.add<MeshRenderer>().set_shared_material(material);
  quad.set_local_euler_angles({0, 0, 17});
  GameObject& eye = world.create("eye");
  eye.local_position = {0, 0, -5};
  Camera& camera = eye.add<Camera>();
  camera.orthographic = true;
  camera.orthographic_size = 1;

  Image by_runs, by_pixels;
  for (bool depth : {false, true}) {
    camera.target_texture = make_render_texture(97, 81, depth);
    rs.render_camera(camera);
    (depth ? by_pixels : by_runs) = camera.target_texture->read_pixels();
  }
  ASSERT_EQ(by_runs.pixels.size(), by_pixels.pixels.size());
  int worst = 0, drawn = 0, differing = 0;
  for (size_t i = 0; i < by_runs.pixels.size(); ++i) {
    const int difference = std::abs(int(by_runs.pixels[i]) - int(by_pixels.pixels[i]));
    worst = std::max(worst, difference);
    differing += difference != 0;
    drawn += by_pixels.pixels[i] != 0;
  }
  // The two paths round texture coordinates differently, so a sample may differ by a step; one
  // step of a chrominance sample moves blue by 1.77 steps.
  EXPECT_LE(worst, planes ? 2 : 1);
  EXPECT_LT(differing, drawn / 100);
  EXPECT_GT(drawn, 97 * 81);  // the quad covers a good part of the target
}

INSTANTIATE_TEST_SUITE_P(Formats, CameraBackgroundRuns, testing::Bool(),
                         [](const auto& info) { return info.param ? "Planes" : "Rgba"; });

}  // namespace
}  // namespace snowy
