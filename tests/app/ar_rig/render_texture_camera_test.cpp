/*
 * Checks how the capture camera renders a region into its own texture, saves that picture to the
 * cache folder, and hands the texture to a model. The fixture puts a red quad on its own layer
 * with the camera as its child, so the expected pixels are known exactly. MakeScreen only asks for
 * a capture: the picture is written at the end of the frame, so the tests let a frame pass before
 * they look at the file, the recorded path or the camera. A good save switches the camera off, and
 * a failed one leaves it on.
 */
#include "app/ar_rig/render_texture_camera.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/ar_rig/rc_get_texture.h"
#include "platform/core/game_object.h"
#include "platform/render/camera.h"
#include "platform/render/png.h"
#include "platform/render/renderer.h"
#include "platform/services/files.h"
#include "platform/services/memory_file_system.h"
#include "tests/support/ar_test_world.h"

namespace {

using ar_test::TestWorld;
using snowy::GameObject;
using snowy::Vec3;

constexpr int kRegionLayer = 8;

TEST(RenderTextureCameraSize, FollowsTheAspectOfTheObjectScale) {
  struct Case {
    float sx, sy;
    int32_t resolution, width, height;
  } cases[] = {
      {1, 1, 512, 512, 512},
      {2, 1, 512, 512, 256},
      {1, 2, 512, 256, 512},
      {3, 2, 512, 512, 341},
      {0.3f, 0.7f, 100, 42, 100},
      {0, 0, 512, 512, 1},  // a broken scale still gives a texture to render into
  };
  for (const Case& c : cases) {
    // The longer side gets the whole resolution and the other is cut down to a whole number: 3 to
    // 2 gives 512 * 2 / 3 = 341.3, so 341, and 0.3 to 0.7 gives 42.9, so 42. The smallest side is
    // 1.
    auto [w, h] = RenderTextureCamera::output_size(c.sx, c.sy, c.resolution);
    EXPECT_EQ(w, c.width) << c.sx << " x " << c.sy;
    EXPECT_EQ(h, c.height) << c.sx << " x " << c.sy;
  }
}

// A region object on its own layer showing a flat red quad, with the capture camera under it
// looking at it squarely, and the entry record.
class RenderTextureCameraTest : public TestWorld {
 protected:
  RenderTextureCameraTest() {
    region_ = &world().create("Region");
    region_->set_layer(kRegionLayer);
    region_->add<snowy::MeshFilter>().set_shared_mesh(snowy::Mesh::make_quad(2, 1));
    auto material = snowy::make_material(snowy::Shader::unlit);
    material->set_main_color(snowy::Color::from_bytes(200, 30, 40));
    region_->add<snowy::MeshRenderer>().set_shared_material(material);
    GameObject& holder = world().create("RenderTextureCamera", region_);
    holder.local_position = {0, 0, -1};
    // The 2 to 1 scale makes the output 512 x 256, the same shape as the quad.
    holder.local_scale = {2, 1, 1};
    camera_ = &holder.add<snowy::Camera>();
    camera_->orthographic = true;
    // Half the view height, so the view is 1 high and, at the output's aspect, 2 wide. The quad
    // fills it to the edges, which is why pixels near the corner can be checked too.
    camera_->orthographic_size = 0.5f;
    camera_->near_clip_plane = 0.01f;
    camera_->far_clip_plane = 10;
    rtc_ = &holder.add<RenderTextureCamera>();
    frame();
  }
  // A reference, so that a test can put a marker into the record first and see whether a capture
  // replaced it.
  std::string& image_path() { return 游戏管理器::游戏数据管理器(world())->ImagePath; }

  GameObject* region_;
  snowy::Camera* camera_;
  RenderTextureCamera* rtc_;
};

TEST_F(RenderTextureCameraTest, RendersOnlyTheLayerOfItsParentIntoATextureOfItsOwn) {
  ASSERT_TRUE(rtc_->CameraOutputTexture);
  EXPECT_EQ(rtc_->Render_Texture_Camera.get(), camera_);
  EXPECT_EQ(camera_->target_texture, rtc_->GetRenderTexture());
  EXPECT_FALSE(rtc_->CameraOutputTexture->has_depth_buffer());
  EXPECT_EQ(rtc_->TextureResolutionX, 512);
  EXPECT_EQ(rtc_->TextureResolutionY, 256);
  EXPECT_EQ(rtc_->object().layer(), kRegionLayer);
  // Just the bit of the region's layer is set, so nothing on another layer can get into the
  // picture.
  EXPECT_EQ(camera_->culling_mask, 1u << kRegionLayer);
  EXPECT_EQ(rtc_->CameraOutputTexture->read_pixels().at(256, 128), (snowy::Rgba{200, 30, 40, 255}));
}

TEST_F(RenderTextureCameraTest, MakeScreenSavesThePictureIntoTheCacheAndSwitchesTheCameraOff) {
  image_path() = "before";
  std::vector<CaptureResult> results;
  snowy::Connection seen =
      rtc_->saved.connect([&](const CaptureResult& r) { results.push_back(r); });
  EXPECT_TRUE(rtc_->object().call("MakeScreen", {"/ignored/folder", "abc"}));
  EXPECT_TRUE(camera_->enabled());  // nothing is saved before the end of the frame
  frame();
  const std::string expected = services().paths.cache + "/abc.png";
  EXPECT_EQ(image_path(), expected);
  EXPECT_EQ(rtc_->screensPath, services().paths.cache);
  EXPECT_FALSE(camera_->enabled());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ok());
  EXPECT_EQ(results[0].path, expected);
  // Both lines are logged at error level even though this save succeeds, so an error line here is
  // no sign of failure.
  EXPECT_EQ(log().count(snowy::LogLevel::error, "保留图片"), 1u);
  EXPECT_EQ(log().count(snowy::LogLevel::error, "保存到：" + expected), 1u);
  auto bytes = snowy::read_all(expected);
  ASSERT_TRUE(bytes.ok()) << bytes.error;
  auto png = snowy::decode_png(bytes.bytes);
  ASSERT_TRUE(png.ok()) << png.error;
  EXPECT_EQ(png.image.width, 512);
  EXPECT_EQ(png.image.height, 256);
  EXPECT_EQ(png.image.at(10, 10), (snowy::Rgba{200, 30, 40, 255}));

  // The output keeps the captured picture while the region changes.
  region_->get<snowy::MeshRenderer>()->material()->set_main_color(snowy::Color::white());
  // The camera is off, so nothing draws the white region over the red picture during these frames.
  frame(3);
  EXPECT_EQ(rtc_->CameraOutputTexture->read_pixels().at(10, 10), (snowy::Rgba{200, 30, 40, 255}));
}

TEST_F(RenderTextureCameraTest, ASecondCaptureIsNotBlank) {
  rtc_->MakeScreen("", "first");
  frame();
  ASSERT_FALSE(camera_->enabled());
  region_->get<snowy::MeshRenderer>()->material()->set_main_color(
      snowy::Color::from_bytes(0, 0, 255));
  // The first capture left the camera off, so this one has to switch it on again to render. Blue
  // in the file proves that the region was drawn anew.
  rtc_->MakeScreen("", "second");
  frame();
  EXPECT_EQ(image_path(), services().paths.cache + "/second.png");
  auto png = snowy::decode_png(snowy::read_all(image_path()).bytes);
  ASSERT_TRUE(png.ok()) << png.error;
  EXPECT_EQ(png.image.at(10, 10), (snowy::Rgba{0, 0, 255, 255}));
  EXPECT_FALSE(camera_->enabled());
}

TEST_F(RenderTextureCameraTest, AFailingWriteLeavesTheRecordAndTheCameraAsTheyWereAndSaysWhy) {
  // A plain file stands where the path needs a folder, so creating the cache folder below it must
  // fail.
  const std::string blocker = root() + "/not_a_folder";
  ASSERT_EQ(snowy::write_text(blocker, "x"), "");
  struct Case {
    std::string folder, file_name;
    std::string failure;  // "" where the file system words it: it starts with the path then
  } cases[] = {
      {blocker + "/cache", "abc", ""},  // the cache folder cannot be made
      {services().paths.cache, "../escape",
       services().paths.cache + "/../escape.png: not a plain file name"},
      {services().paths.cache, "", services().paths.cache + "/.png: not a plain file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.file_name);
    image_path() = "kept";
    rtc_->screensPath = c.folder;
    // Declared before the connection, so the connection is destroyed first and never outlives the
    // list its callback writes to.
    std::vector<CaptureResult> results;
    snowy::Connection seen =
        rtc_->saved.connect([&](const CaptureResult& r) { results.push_back(r); });
    rtc_->MakeScreen("", c.file_name);
    frame();
    EXPECT_EQ(image_path(), "kept");
    EXPECT_TRUE(camera_->enabled());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok());
    EXPECT_EQ(results[0].path, "");
    // The system's own wording differs between platforms, so only the path at its start is
    // compared; rfind with position 0 matches nowhere but at the beginning.
    if (c.failure.empty())
      EXPECT_EQ(results[0].failure.rfind(c.folder + "/abc.png", 0), 0u) << results[0].failure;
    else
      EXPECT_EQ(results[0].failure, c.failure);
  }
  // The name with ../ was refused before writing, so no such file may turn up in the test's root
  // folder.
  EXPECT_FALSE(std::filesystem::exists(root() + "/escape.png"));
}

TEST_F(RenderTextureCameraTest, ACaptureOnAFullDiskIsNoPictureAndTheNextOneWithRoomIs) {
  snowy::MemoryFileSystem files;
  // The services keep a pointer to this local object, so it is put back to the disk file system at
  // the end of the test.
  services().files = &files;
  ASSERT_TRUE(files.create_directories(services().paths.cache));
  files.set_capacity(100);  // less than any picture
  image_path() = "kept";
  rtc_->MakeScreen("", "abc");
  frame();
  const std::string path = services().paths.cache + "/abc.png";
  EXPECT_EQ(image_path(), "kept");
  EXPECT_TRUE(camera_->enabled()) << "the camera stays live for another try";
  // A picture that did not fit must not stay behind as a partial file under the final name.
  EXPECT_FALSE(files.exists(path));
  // This line names the path of an attempt and appears for the failed one too. Only the record and
  // the saved result tell whether a picture exists.
  EXPECT_EQ(log().count(snowy::LogLevel::error, "保存到：" + path), 1u);

  // The largest value of size_t, which in effect lifts the limit.
  files.set_capacity(static_cast<std::size_t>(-1));
  rtc_->MakeScreen("", "abc");
  frame();
  EXPECT_EQ(image_path(), path);
  EXPECT_FALSE(camera_->enabled());
  auto png = snowy::decode_png(files.read_all(path).bytes);
  ASSERT_TRUE(png.ok()) << png.error;
  EXPECT_EQ(png.image.at(10, 10), (snowy::Rgba{200, 30, 40, 255}));
  services().files = &snowy::disk_file_system();
}

TEST_F(RenderTextureCameraTest, TheModelWearsTheOutputAndFollowsAReplacedTexture) {
  GameObject& train = world().create("Train");
  train.add<snowy::MeshFilter>().set_shared_mesh(snowy::Mesh::make_quad());
  auto& renderer = train.add<snowy::MeshRenderer>();
  renderer.set_shared_material(snowy::make_material(snowy::Shader::standard));
  auto& get_texture = train.add<RC_Get_Texture>();
  // The model is given the camera and not the texture, so it can look up the current output again
  // after a replacement.
  get_texture.RenderCamera = camera_;
  frame();
  auto first = rtc_->CameraOutputTexture;
  EXPECT_EQ(get_texture._rt, first);
  EXPECT_EQ(renderer.material()->main_texture(), first);

  rtc_->MakeScreen("", "abc");  // a fresh output texture
  // Read before the frame passes: MakeScreen has already put the new texture in place, while the
  // model still wears the old one.
  auto second = rtc_->CameraOutputTexture;
  frame();  // the old one is destroyed by this frame's step
  EXPECT_TRUE(first->destroyed());
  // For one frame the model holds no texture, because the handle reads as empty once its texture
  // is destroyed.
  EXPECT_FALSE(get_texture._rt);
  frame();  // and the new one is applied by the next
  EXPECT_EQ(get_texture._rt, second);
  EXPECT_EQ(renderer.material()->main_texture(), second);
  EXPECT_FALSE(second->destroyed());
  EXPECT_FALSE(camera_->enabled());  // the capture happened meanwhile
}

TEST_F(RenderTextureCameraTest, FreezeKeepsTheCameraOffAndOnGuiFollowsTheFlag) {
  GameObject& train = world().create("Train");
  train.add<snowy::MeshFilter>().set_shared_mesh(snowy::Mesh::make_quad());
  train.add<snowy::SkinnedMeshRenderer>().set_shared_material(
      snowy::make_material(snowy::Shader::standard));
  auto& get_texture = train.add<RC_Get_Texture>();
  get_texture.RenderCamera = camera_;
  // With the flag set, the frame leaves the capture camera off, but the model still receives the
  // output texture.
  get_texture.FreezeEnable = true;
  frame();
  EXPECT_FALSE(camera_->enabled());
  EXPECT_TRUE(get_texture.SkinnedMesh);
  EXPECT_EQ(train.get<snowy::SkinnedMeshRenderer>()->material()->main_texture(),
            rtc_->CameraOutputTexture);
  get_texture.FreezeEnable = false;
  // No frame passes after the flag is cleared, so it is this call that switches the camera back
  // on.
  EXPECT_TRUE(train.call("onGUI"));
  EXPECT_TRUE(camera_->enabled());
}

TEST_F(RenderTextureCameraTest, WithoutARenderCameraTheModelIsLeftAlone) {
  GameObject& train = world().create("Train");
  train.add<snowy::MeshFilter>().set_shared_mesh(snowy::Mesh::make_quad());
  auto& renderer = train.add<snowy::MeshRenderer>();
  renderer.set_shared_material(snowy::make_material(snowy::Shader::standard));
  train.add<RC_Get_Texture>();
  frame(2);
  // Calling material() would create the very instance whose absence is being checked, so the
  // renderer is asked directly.
  EXPECT_FALSE(renderer.has_material_instance());
}

}  // namespace
