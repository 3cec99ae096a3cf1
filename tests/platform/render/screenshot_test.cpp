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
