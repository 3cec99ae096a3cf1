/*
 * Supplies the device's camera image and, for the synthetic camera, the scripted tracking that
 * goes with it. The device pulls pictures through Source, which asks the chosen camera until that
 * fails and the synthetic one from then on. Source merely records the failure; check(), called
 * between frames, logs it and switches tracking over. Keys and drags change position_ and angles_,
 * and update_sheet() pushes them to the camera and the tracking together.
 */
#include "host/window_camera.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/ar/photo_frame_source.h"
#include "platform/ar/video_frame_source.h"
#include "platform/render/picture.h"
#include "platform/services/files.h"
#include "platform/services/log.h"
#include "sim/device/device.h"

namespace snowy::host {
namespace {

// How far a key press moves the sheet, and a dragged pixel tilts it.
constexpr float kStepMetres = 0.01f;
// A drag of 100 pixels turns the sheet by 30 degrees.
constexpr float kDegreesPerPixel = 0.3f;
// Limits of the sheet's distance in metres, and of its tilt in degrees to either side.
constexpr float kNearest = 0.12f, kFarthest = 2.0f, kSteepest = 70;
// Frames a real camera may deliver nothing before it counts as gone (a webcam takes a moment
// to start).
constexpr int kFramesWithoutPicture = 90;

}  // namespace

// The camera the device sees: the chosen one, timed, until it fails; then the synthetic camera.
class WindowCamera::Source : public ar::FrameSource {
 public:
  // chosen may be null, which means synthetic from the start. The synthetic camera is borrowed and
  // must outlive this object.
  Source(std::shared_ptr<ar::FrameSource> chosen, ar::FrameSource& synthetic)
      : chosen_(std::move(chosen)), synthetic_(synthetic) {}

  const ar::CameraImage& acquire(World& world) override {
    auto start = std::chrono::steady_clock::now();
    const ar::CameraImage* image = nullptr;
    if (chosen_ && !failed_) {
      image = &chosen_->acquire(world);
      if (image->empty()) {
        // Before the first picture 90 empty frames are tolerated and the 91st fails; once a
        // picture has arrived, a single empty one fails at once. Failure is final, as nothing
        // resets the flag.
        if (delivered_ || ++empty_frames_ > kFramesWithoutPicture) failed_ = true;
      } else {
        delivered_ = true;
      }
    }
    // On the failing frame the synthetic picture already replaces the empty one. While a camera is
    // still starting, its empty image is passed on.
    if (!image || failed_) image = &synthetic_.acquire(world);
    // Adds up, so several acquires between two take_seconds() calls are all counted.
    seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return *image;
  }
  double take_seconds() { return std::exchange(seconds_, 0); }
  bool failed() const { return failed_; }
  void give_up() { failed_ = true; }

 private:
  std::shared_ptr<ar::FrameSource> chosen_;
  ar::FrameSource& synthetic_;
  bool failed_ = false, delivered_ = false;
  int empty_frames_ = 0;
  double seconds_ = 0;
};

WindowCamera::WindowCamera(const WindowOptions& options, const std::string& sheet_name,
                           sim::Device& device)
    : device_(device), sheet_name_(sheet_name) {
  device_.ar_camera().set_format(ar::CameraFormat::rgba, kWidth, kHeight);
  if (!options.sheet.empty()) {
    ReadResult bytes = read_all(options.sheet);
    // A file that cannot be read or decoded is logged and the synthetic camera keeps the look it
    // had; the run goes on.
    DecodedPicture look = bytes.ok() ? decode_picture(bytes.bytes) : DecodedPicture{};
    if (!bytes.ok())
      device_.log().error("the sheet picture cannot be used: " + bytes.error);
    else if (!look.ok())
      device_.log().error("the sheet picture cannot be used: " + options.sheet + ": " + look.error);
    else
      device_.ar_camera().set_look(sheet_name_, std::move(look.image));
  }
  update_sheet();

  const CameraChoice& c = options.camera;
  std::shared_ptr<ar::CapturedFrameSource> chosen;
  // chosen stays null for the synthetic kind, and the code below tells the two cases apart by
  // that.
  switch (c.kind) {
    case CameraChoice::Kind::synthetic:
      break;
    case CameraChoice::Kind::webcam:
      chosen = ar::VideoFrameSource::webcam(c.webcam_index, kWidth, kHeight);
      description_ = "webcam " + std::to_string(c.webcam_index);
      break;
    case CameraChoice::Kind::photo:
      chosen = std::make_shared<ar::PhotoFrameSource>(c.file);
      description_ = "the photo " + c.file;
      break;
    case CameraChoice::Kind::video:
      chosen = ar::VideoFrameSource::video_file(c.file);
      description_ = "the video " + c.file;
      break;
  }
  // The device keeps its synthetic camera for as long as it lives; the source only borrows it.
  source_ = std::make_shared<Source>(chosen, device_.ar_camera());
  device_.use_frame_source(source_);
  synthetic_ = !chosen;
  if (chosen) {
    // With a real picture the sheet has to be found in the image, so the detector takes over from
    // the scripted tracking.
    device_.use_detection(true);
  } else {
    description_ = "the synthetic camera";
  }
}

// Detaches the source from the device, which must therefore still be alive here.
WindowCamera::~WindowCamera() { device_.use_frame_source(nullptr); }

double WindowCamera::take_capture_seconds() { return source_->take_seconds(); }

void WindowCamera::check() {
  // use_synthetic() sets synthetic_, so the failure is logged once and later calls return here.
  if (synthetic_ || !source_->failed()) return;
  // Logged before use_synthetic(), which overwrites description_ with the new camera's name.
  device_.log().error(description_ +
                      " gives no picture: the synthetic camera takes its place (arrow keys, "
                      "PageUp/PageDown and the right button move its sheet)");
  use_synthetic();
}

void WindowCamera::use_synthetic() {
  source_->give_up();
  synthetic_ = true;
  description_ = "the synthetic camera";
  // The detector goes off first, then update_sheet() supplies the scripted pose and state.
  device_.use_detection(false);
  update_sheet();
}

void WindowCamera::update_sheet() {
  ar::Pose pose = ar::sheet_pose(position_, angles_);
  // Camera and tracking get the same pose, so the tracked content sits exactly on the drawn sheet.
  device_.ar_camera().set_pose(sheet_name_, pose);
  device_.ar_tracking().set_pose(sheet_name_, pose);
  // Tracked while the sheet's centre is before the camera and inside its view (60 degrees
  // across the long side).
  float half_view = std::tan(30.0f * 3.14159265f / 180) * position_.z;
  // The half width grows with distance: at 0.5 m it is about 0.29 m, so a sheet moved 0.3 m
  // sideways becomes limited. The same bound serves both axes.
  bool in_view = std::abs(position_.x) < half_view && std::abs(position_.y) < half_view;
  device_.ar_tracking().set_state(
      sheet_name_, in_view ? ar::TrackingState::tracking : ar::TrackingState::limited);
}

void WindowCamera::handle(const SDL_Event& e) {
  // With a real camera the sheet is not ours to move, so keys and drags are ignored.
  if (!synthetic_) return;
  if (e.type == SDL_KEYDOWN) {
    switch (e.key.keysym.scancode) {
      case SDL_SCANCODE_LEFT:
        position_.x -= kStepMetres;
        break;
      case SDL_SCANCODE_RIGHT:
        position_.x += kStepMetres;
        break;
      case SDL_SCANCODE_UP:
        position_.y += kStepMetres;
        break;
      case SDL_SCANCODE_DOWN:
        position_.y -= kStepMetres;
        break;
      case SDL_SCANCODE_PAGEUP:
        // Two centimetres per press, stopped at the limit: from 0.13 m the next press gives 0.12
        // m, not 0.11 m.
        position_.z = std::max(kNearest, position_.z - 2 * kStepMetres);
        break;
      case SDL_SCANCODE_PAGEDOWN:
        position_.z = std::min(kFarthest, position_.z + 2 * kStepMetres);
        break;
      case SDL_SCANCODE_HOME:
        position_ = {0, 0, ar::kDefaultSheetDistance};
        angles_ = ar::kTableViewAngles;
        break;
      default:
        // Other keys leave the sheet as it is and skip the update below.
        return;
    }
    update_sheet();
  } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_RIGHT) {
    dragging_ = true;
  } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_RIGHT) {
    dragging_ = false;
  } else if (e.type == SDL_MOUSEMOTION && dragging_) {
    // Vertical motion changes the x angle and horizontal motion the y angle. From 0 degrees the
    // clamp at 70 is reached after about 233 pixels.
    angles_.x = std::clamp(angles_.x + static_cast<float>(e.motion.yrel) * kDegreesPerPixel,
                           -kSteepest, kSteepest);
    angles_.y = std::clamp(angles_.y + static_cast<float>(e.motion.xrel) * kDegreesPerPixel,
                           -kSteepest, kSteepest);
    update_sheet();
  }
}

}  // namespace snowy::host
