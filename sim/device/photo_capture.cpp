/*
 * Extracts the colouring area from one photo by setting up a throwaway device, launching it,
 * loading a scene that holds just the AR rig and stepping frames until the sheet is tracked. The
 * camera source, detection and on_launch are set before launch(), which installs the first two and
 * calls the third. Early failures fill in only the message, because the result's kind starts as
 * failed.
 */
#include "sim/device/photo_capture.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "app/ar_rig/render_texture_camera.h"
#include "platform/ar/photo_frame_source.h"
#include "platform/ar/tracked_image.h"
#include "platform/core/world.h"
#include "scenes/ar_scene.h"
#include "sim/device/device.h"

namespace snowy::sim {
namespace {

constexpr int kCaptureScene = 99;
constexpr const char* kCaptureSceneName = "capture";
// Upper limit of the search: at the default frame time of 1/60 s, ten frames are about 0.17 s of
// simulated time.
constexpr int kFramesToFind = 10;
constexpr const char* kPictureName = "capture";

// A device folder of its own for one capture, removed afterwards.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "snowy-capture-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// A sheet's image can exist without being tracked at the moment, so the name and the state must
// both match.
bool sheet_tracked(World& world, const std::string& name) {
  for (ar::TrackedImage* image : world.find_all<ar::TrackedImage>())
    if (image->reference_image_name() == name &&
        image->tracking_state() == ar::TrackingState::tracking)
      return true;
  return false;
}

}  // namespace

PhotoCaptureResult capture_photo(const PhotoCaptureOptions& options) {
  PhotoCaptureResult result;
  // Declared before the device so that it is destroyed after it: the settings database lies in
  // this folder, and the device must let go of it before the folder is removed.
  const ScratchFolder scratch;
  if (scratch.path.empty()) {
    result.message = "cannot make a temporary folder";
    return result;
  }
  DeviceOptions device_options;
  device_options.root = scratch.path;
  device_options.assets_source = options.assets_dir;
  device_options.orientation = ScreenOrientation::landscape_left;
  device_options.screen_width = 1334;
  device_options.screen_height = 750;
  Device device(device_options);
  if (std::string e = device.open(); !e.empty()) {
    result.message = e;
    return result;
  }
  std::string why_no_frame;
  device.log().set_echo(false);
  auto photo = std::make_shared<ar::PhotoFrameSource>(options.photo);
  device.use_frame_source(photo);
  device.use_detection(true);

  ArRig rig;
  // launch() calls this before its first scene loads, so the capture scene is registered when
  // load() asks for it by name. The rig is filled only when that load runs the inner builder.
  device.on_launch = [&](World& world) {
    world.register_scene(kCaptureScene, kCaptureSceneName, [&](World& w) {
      ArRigOptions rig_options;
      rig_options.sheet = options.sheet;
      rig_options.with_train = false;
      rig = build_ar_rig(w, options.assets_dir, rig_options);
    });
  };
  device.launch();
  // load() must come first in this test, because building the scene is what fills rig.
  if (!device.load(kCaptureSceneName) || !rig.ok()) {
    result.message =
        rig.sheet.error.empty() ? "the capture scene cannot be built" : rig.sheet.error;
    return result;
  }
  bool found = false;
  for (int i = 0; i < kFramesToFind && !found; ++i) {
    device.frame();
    found = sheet_tracked(device.world(), options.sheet);
  }
  if (!found) {
    // The photo's own trouble (unreadable, not a picture) is in the log; say it rather than
    // "not found".
    for (const LogLine& line : device.log().lines())
      if (line.text.rfind("camera photo ", 0) == 0) {
        result.message = line.text.substr(std::string("camera photo ").size());
        return result;
      }
    result.kind = PhotoCaptureResult::no_sheet;
    result.message = "no sheet \"" + options.sheet + "\" found whole in " + options.photo;
    return result;
  }
  device.frame(2);  // the region capture follows the sheet's pose
  rig.render_texture_camera->MakeScreen("", kPictureName);
  device.frame(2);
  // The picture is copied out before returning, since scratch takes the cache folder with it.
  const std::string written = device.services().paths.cache + "/" + kPictureName + ".png";
  std::error_code ec;
  std::filesystem::copy_file(written, options.out,
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    result.message = options.out + ": cannot write the file (" + ec.message() + ")";
    return result;
  }
  result.kind = PhotoCaptureResult::captured;
  result.message = "wrote the colouring area of \"" + options.sheet + "\" to " + options.out;
  return result;
}

}  // namespace snowy::sim
