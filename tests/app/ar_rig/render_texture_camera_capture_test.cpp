// End to end: a smoothly coloured sheet, seen by the synthetic camera under a tilted and turned
// perspective pose, is tracked, and the render-to-texture camera's capture (MakeScreen) writes a
// PNG into the cache folder that shows the colouring area upright and true to the colours.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/ar_rig/region_capture.h"
#include "app/ar_rig/render_texture_camera.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/core/game_object.h"
#include "platform/render/png.h"
#include "platform/render/texture.h"
#include "platform/services/files.h"
#include "scenes/ar_scene.h"
#include "tests/support/ar_test_world.h"

namespace {

using snowy::Image;
using snowy::ScreenOrientation;
using snowy::ar::CameraFormat;

const std::string kAssets = SNOWY_SOURCE_DIR "/assets";
const std::string kColouredSheet = SNOWY_SOURCE_DIR "/tests/fixtures/sheets/train_coloured.png";

// One way of holding the device and delivering the camera image. The camera picture stays 1920 x
// 1080 in every case; only its format, the screen and the image source change.
struct CaptureCase {
  const char* name;
  CameraFormat format;
  ScreenOrientation orientation;
  int screen_width, screen_height;
  bool background_plane;
};

// The picture's rectangle resampled to width x height (4 x 4 bilinear taps per pixel).
Image resample(const Image& picture, const snowy::ar::PixelRect& r, int width, int height) {
  snowy::Texture texture(picture);
  Image out(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float acc[3] = {0, 0, 0};
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          // The four taps sit at 0.125, 0.375, 0.625 and 0.875 of an output pixel. Scaling by
          // r.width / width spreads them over the part of the source that this pixel covers, which
          // averages fine detail when the picture shrinks.
          const float px = r.x + (x + (i + 0.5f) / 4) * r.width / width;
          const float py = r.y + (y + (j + 0.5f) / 4) * r.height / height;
          // Picture rows count down from the top while texture v counts up from the bottom, so the
          // row is turned round with 1 - py / height.
          const snowy::Color c = texture.sample({px / picture.width, 1 - py / picture.height});
          acc[0] += c.r, acc[1] += c.g, acc[2] += c.b;
        }
      out.set(x, y, snowy::Color{acc[0] / 16, acc[1] / 16, acc[2] / 16, 1}.to_rgba());
    }
  return out;
}

class CaptureProof : public ar_test::TestWorld,
                     public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(CaptureProof, TheSavedPictureIsTheColouringAreaUpright) {
  const CaptureCase& c = GetParam();
  // Set before the session and the rig are built, so both come up with this case's size and
  // orientation.
  world().screen() = {c.screen_width, c.screen_height, c.orientation, -1};
  auto provider = std::make_shared<snowy::ar::ScriptedImageProvider>();
  auto camera = std::make_shared<snowy::ar::SyntheticCamera>();
  camera->set_format(c.format, 1920, 1080);
  snowy::ar::install_ar_session(world(), provider, camera);
  ArRigOptions options;
  options.use_background_plane = c.background_plane;
  ArRig rig = build_ar_rig(world(), kAssets, options);
  ASSERT_TRUE(rig.ok()) << rig.sheet.error;
  const std::string name = rig.sheet.description.name;

  auto coloured_bytes = snowy::read_all(kColouredSheet);
  ASSERT_TRUE(coloured_bytes.ok()) << coloured_bytes.error;
  auto coloured = snowy::decode_png(coloured_bytes.bytes);
  ASSERT_TRUE(coloured.ok()) << coloured.error;
  // The synthetic camera draws the coloured sheet in place of the plain one, under the name the
  // rig's description gives it.
  camera->set_look(name, coloured.image);
  const snowy::ar::Pose pose = snowy::ar::sheet_pose({0.005f, -0.01f, 0.31f}, {-30, 18, 14});
  // The camera and the provider get the same pose. If they differed, the region would be sampled
  // at a place where the sheet is not drawn.
  camera->set_pose(name, pose);
  provider->set_pose(name, pose);
  provider->set_state(name, snowy::ar::TrackingState::tracking);
  // These frames let the tracking state reach the rig and the region capture finish its start-up
  // before anything is captured.
  frame(6);
  ASSERT_TRUE(rig.content->active_self()) << "the sheet was not found";
  // Part of the area outside the camera image would have no true colours to capture, so the
  // comparison below would mean nothing.
  EXPECT_FALSE(rig.region_capture->PlaneIsOutOfBounds);

  // The first argument has no effect on the path; the second becomes the file name abc.png in the
  // cache folder.
  rig.render_texture_camera->MakeScreen("unused", "abc");
  frame();
  const std::string path = services().paths.cache + "/abc.png";
  EXPECT_EQ(游戏管理器::游戏数据管理器(world())->ImagePath, path);
  auto bytes = snowy::read_all(path);
  ASSERT_TRUE(bytes.ok()) << bytes.error;
  auto png = snowy::decode_png(bytes.bytes);
  ASSERT_TRUE(png.ok()) << png.error;

  const auto& area = rig.sheet.description.colouring_area;
  // The longer side gets the full 512 pixels and the shorter follows the aspect of the area. It is
  // a whole number of pixels, so the ratio below can only match closely.
  EXPECT_EQ(std::max(png.image.width, png.image.height), 512);
  EXPECT_NEAR(double(png.image.width) / png.image.height, double(area.width) / area.height, 0.01);
  // The reference is brought to the size of the capture, so that the two can be compared pixel by
  // pixel.
  const Image truth = resample(coloured.image, area, png.image.width, png.image.height);
  const double db = ar_test::psnr(png.image, truth);
  // With a peak of 255, 30 dB is a mean squared error of about 65, or roughly 8 levels per
  // channel. A picture turned or mirrored the wrong way would miss this by far.
  EXPECT_GE(db, 30) << c.name;
  // SNOWY_TEST_PICTURES=FOLDER keeps the captures for a look.
  if (const char* out = std::getenv("SNOWY_TEST_PICTURES")) {
    // The folder must already exist, since copy_file does not create it. Overwriting lets the test
    // run again into the same folder.
    std::filesystem::copy_file(path, std::string(out) + "/capture_" + c.name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::printf("%s: %.1f dB\n", c.name, db);
}

// The landscape cases swap the screen's width and height. Each name becomes part of a test name,
// so it must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cameras, CaptureProof,
    ::testing::Values(CaptureCase{"rgba_portrait", CameraFormat::rgba, ScreenOrientation::portrait,
                                  750, 1334, false},
                      CaptureCase{"yuv_portrait", CameraFormat::yuv, ScreenOrientation::portrait,
                                  750, 1334, false},
                      CaptureCase{"rgba_portrait_plane", CameraFormat::rgba,
                                  ScreenOrientation::portrait, 750, 1334, true},
                      CaptureCase{"yuv_landscape_plane", CameraFormat::yuv,
                                  ScreenOrientation::landscape_left, 1334, 750, true},
                      // The device held every way round, through either image source: the
                      // region capture's flags follow the orientation (DeviceOrientation).
                      CaptureCase{"rgba_landscape_left", CameraFormat::rgba,
                                  ScreenOrientation::landscape_left, 1334, 750, false},
                      CaptureCase{"rgba_landscape_right", CameraFormat::rgba,
                                  ScreenOrientation::landscape_right, 1334, 750, false},
                      CaptureCase{"rgba_landscape_right_plane", CameraFormat::rgba,
                                  ScreenOrientation::landscape_right, 1334, 750, true},
                      CaptureCase{"rgba_upside_down", CameraFormat::rgba,
                                  ScreenOrientation::portrait_upside_down, 750, 1334, false},
                      CaptureCase{"yuv_upside_down", CameraFormat::yuv,
                                  ScreenOrientation::portrait_upside_down, 750, 1334, false},
                      CaptureCase{"rgba_upside_down_plane", CameraFormat::rgba,
                                  ScreenOrientation::portrait_upside_down, 750, 1334, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
