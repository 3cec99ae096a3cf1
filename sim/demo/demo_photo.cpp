/*
 * Draws a photo of a coloured sheet, lets a separate device's camera see it, and checks that the
 * AR layer detects the sheet and that the photo button writes a picture. PhotoDemo::go() runs
 * these steps in order and owns the device, which is gone when it returns. Trouble before the
 * launch goes to err_ with code 2 through setup_error(), while a step that fails later is told in
 * the story through off_script(). Pictures pass between the steps as files: the drawn photo feeds
 * the frame source, and the capture is picked up from the cache folder.
 */
#include "sim/demo/demo_photo.h"

#include <filesystem>
#include <fstream>
#include <ostream>

#include "app/state/scene_map.h"
#include "platform/ar/frames/frame_set.h"
#include "platform/ar/photo_frame_source.h"
#include "platform/ar/tracked_image.h"
#include "platform/core/world.h"
#include "platform/render/png.h"
#include "platform/services/files.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "sim/demo/demo_steps.h"
#include "sim/device/device.h"

namespace snowy::sim {
namespace {

// A frame of the set with the whole sheet in view, turned a little, no hand over it.
constexpr int kPhotoFrame = 29;

class PhotoDemo {
 public:
  PhotoDemo(const PhotoDemoOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  int go() {
    const std::string photo = options_.out_dir + "/photo-on-desk.jpg";
    if (std::string e = draw_photo(photo); !e.empty()) return setup_error(e);
    out_ << "A photo of a coloured sheet on a desk (" << photo
         << "): the camera of a second phone sees it, and the AR layer looks for the sheet in "
            "each frame.\n";

    DeviceOptions device_options;
    device_options.root = options_.out_dir + "/photo-device";
    device_options.assets_source = options_.assets_dir;
    Device device(device_options);
    if (std::string e = device.open(); !e.empty()) return setup_error(e);
    // The photo becomes the camera's source and detection is switched on before the launch, so the
    // app starts with both in place.
    device.use_frame_source(std::make_shared<ar::PhotoFrameSource>(photo));
    device.use_detection(true);
    device.launch();
    device.frame(2);
    device.load(scene_ids::kScanAndSubmit);
    device.frame(3);
    const ar::TrackedImage* found = nullptr;
    // Keeps the last image found, or null when there is none, which the next check tests before
    // asking for its state.
    for (ar::TrackedImage* image : device.world().find_all<ar::TrackedImage>()) found = image;
    if (!found || found->tracking_state() != ar::TrackingState::tracking)
      return off_script("the sheet was not found in the photo");
    const Vec3 p = found->camera_pose().position;
    out_ << "  found \"" << found->reference_image_name() << "\" " << distance_text(p)
         << " before the camera" << shot(device, "photo-1-found.png") << "\n";

    // The action holds a reference to the local device, so it has to run in the frames just below,
    // while go() is still active.
    device.world().input().queue([&device] {
      if (UiNode* button = find_ui(device.world(), "拍照")) button->click();
    });
    device.frame(2);
    const std::string captured = newest_capture(device.services().paths.cache);
    if (captured.empty()) return off_script("the photo button wrote no picture");
    const std::string kept = options_.out_dir + "/photo-captured.png";
    std::error_code ec;
    // With an error code the copy does not throw. A failed copy only leaves its path out of the
    // story; the capture itself has already been found.
    std::filesystem::copy_file(captured, kept, std::filesystem::copy_options::overwrite_existing,
                               ec);
    out_ << "  the photo button cut the colouring area out of the photo"
         << (ec ? "" : " (" + kept + ")") << "; the train wears it"
         << shot(device, "photo-2-preview.png") << "\n";
    return 0;
  }

 private:
  std::string draw_photo(const std::string& path) {
    // Exceptions from reading the sheet or drawing the frame are turned into a message here, so
    // go() handles every failure of this step as a string.
    try {
      const frames::PrintedSheet sheet =
          frames::read_printed_sheet(options_.assets_dir + "/sheets/train.json");
      frames::FrameSetOptions set_options;
      set_options.colourings = 1;
      const frames::FrameSet set(sheet.bgr, sheet.colouring_area, set_options);
      const frames::Frame frame = set.sheet_frame(kPhotoFrame);
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(frame.jpeg.data()),
                static_cast<std::streamsize>(frame.jpeg.size()));
      return out ? "" : path + ": cannot write the file";
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  static std::string distance_text(const Vec3& p) {
    char text[64];
    // The straight-line distance from the camera, not the depth alone: (0.3, 0, 0.4) reads "0.50
    // m".
    std::snprintf(text, sizeof text, "%.2f m", std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    return text;
  }

  static std::string newest_capture(const std::string& folder) {
    std::error_code ec;
    std::string newest;
    std::filesystem::file_time_type newest_time;
    // With the error code, a folder that cannot be opened yields no entries, so the result is ""
    // just as for a folder without pictures. The test for an empty `newest` comes first because
    // newest_time means nothing until a file has been taken; on equal times the earlier find
    // stays.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (entry.path().extension() == ".png" &&
          (newest.empty() || entry.last_write_time() > newest_time)) {
        newest = entry.path().string();
        newest_time = entry.last_write_time();
      }
    return newest;
  }

  // " PATH" when written, "" (and a line on err) when not.
  std::string shot(Device& device, const std::string& name) {
    if (!save_demo_png(device.screenshot(), options_.out_dir, name, err_)) return "";
    return " " + options_.out_dir + "/" + name;
  }

  // Goes to err_ and not into the story, with a code of its own, so a caller can tell a setup that
  // failed from a demo that went wrong.
  int setup_error(const std::string& why) {
    err_ << "snowy demo: " << why << "\n";
    return 2;
  }
  int off_script(const std::string& what) { return demo_off_script(out_, what); }

  const PhotoDemoOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int run_photo_detection(const PhotoDemoOptions& options, std::ostream& out, std::ostream& err) {
  return PhotoDemo(options, out, err).go();
}

}  // namespace snowy::sim
