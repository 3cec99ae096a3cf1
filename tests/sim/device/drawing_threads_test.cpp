// The AR scene's frames as the device shows them (camera background, the train, its lights, the
// panel's UI), drawn on one thread and on several: the same bytes, frame after frame.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/core/worker_pool.h"
#include "platform/core/world.h"
#include "platform/render/png.h"
#include "scenes/ar_scene.h"
#include "sim/device/device.h"
#include "tests/support/temp_dir.h"

namespace snowy::sim {
namespace {

Image read_png(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  return decode_png(bytes).image;
}

// The pose depends on the frame number alone, so two runs see the same movement. The sideways
// shift repeats every 7 frames while the turn keeps growing: frame 8 gives 0.003 and 56.
ar::Pose pose_of_frame(int i) {
  return ar::sheet_pose({0.003f * (i % 7), -0.01f, 0.42f}, {40.0f + 2 * i, -15, -5});
}

// Screenshots of frames of scene 2 once the train stands on the sheet.
std::vector<Image> ar_frames(int threads, ar::CameraFormat format) {
  // The pool is shared by the whole process, so it gets its size before the device is made and
  // goes back to the default at the end, or later tests would draw with this count.
  WorkerPool::resize_shared(threads);
  snowy::testing::TempDir dir;
  DeviceOptions options;
  options.root = dir.path();
  options.assets_source = SNOWY_SOURCE_DIR "/assets";
  options.screen_width = 540, options.screen_height = 960;
  Device device(options);
  EXPECT_EQ(device.open(), "");
  auto camera = std::make_shared<ar::SyntheticCamera>();
  camera->set_format(format, 640, 360);
  camera->add_sheet("train", 0.210f,
                    read_png(SNOWY_SOURCE_DIR "/tests/fixtures/sheets/train_coloured.png"));
  auto tracking = std::make_shared<ar::ScriptedImageProvider>();
  device.launch();
  device.frame(2);
  EXPECT_TRUE(device.load(2));
  ar::install_ar_session(device.world(), tracking, camera);
  tracking->set_state("train", ar::TrackingState::tracking);
  std::vector<Image> shots;
  int frame = 0;
  // Camera and tracking get the same pose before the frame runs, so the sheet in the picture lies
  // where the tracking says it is.
  auto step = [&] {
    camera->set_pose("train", pose_of_frame(frame));
    tracking->set_pose("train", pose_of_frame(frame));
    ++frame;
    device.frame(1);
  };
  // Waits at most 600 frames for the model to appear. The pose moves on with each of them, so both
  // runs must find it on the same frame for their shots to match.
  for (int i = 0; i < 60 * 10 && !device.world().find(ar_scene::kFreeModel); ++i) step();
  // An ASSERT cannot be used here, since it returns without a value and this function returns the
  // shots.
  EXPECT_NE(device.world().find(ar_scene::kFreeModel), nullptr) << "the train stands on the sheet";
  for (int i = 0; i < 4; ++i) {
    step();
    shots.push_back(device.screenshot());
  }
  WorkerPool::resize_shared(WorkerPool::default_thread_count());
  return shots;
}

TEST(DrawingThreads, TheArFramesOfOneThreadAndOfSeveralAreTheSameBytes) {
  for (ar::CameraFormat format : {ar::CameraFormat::yuv, ar::CameraFormat::rgba}) {
    const std::vector<Image> one = ar_frames(1, format), several = ar_frames(4, format);
    ASSERT_EQ(one.size(), several.size());
    for (size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(one[i].width, 540);
      // Comparing inside EXPECT_TRUE keeps the pixel values out of a failure's message, which
      // names just the frame.
      EXPECT_TRUE(one[i].pixels == several[i].pixels) << "frame " << i;
    }
  }
}

}  // namespace
}  // namespace snowy::sim
