#include "host/window_camera.h"

#include <algorithm>
#include <chrono>

#include "platform/ar/ar_session.h"
#include "platform/render/picture.h"
#include "platform/services/files.h"
#include "platform/services/log.h"

namespace snowy::host {
namespace {

// How far a key press moves the sheet, and a dragged pixel tilts it.
constexpr float kStepMetres = 0.01f;
constexpr float kDegreesPerPixel = 0.3f;
constexpr float kNearest = 0.12f, kFarthest = 2.0f;

// A still picture as every frame of the camera.
class PhotoSource : public ar::FrameSource {
 public:
  explicit PhotoSource(const Image& picture) {
    image_.format = ar::CameraFormat::rgba;
    image_.width = picture.width;
    image_.height = picture.height;
    image_.rgba = picture.pixels;
    image_.intrinsics = ar::pinhole_intrinsics(picture.width, picture.height);
    image_.version = 1;
  }
  const ar::CameraImage& acquire(World&) override { return image_; }

 private:
  ar::CameraImage image_;
};

// The picture of a file, or an error text.
std::string load_picture(const std::string& path, Image& picture) {
  ReadResult bytes = read_all(path);
  if (!bytes.ok()) return bytes.error;
  DecodedPicture decoded = decode_picture(bytes.bytes);
  if (!decoded.ok()) return path + ": " + decoded.error;
  picture = std::move(decoded.image);
  return "";
}

}  // namespace

// Times each acquire of the camera it wraps.
class WindowCamera::Timed : public ar::FrameSource {
 public:
  explicit Timed(std::shared_ptr<ar::FrameSource> inner) : inner_(std::move(inner)) {}
  const ar::CameraImage& acquire(World& world) override {
    auto start = std::chrono::steady_clock::now();
    const ar::CameraImage& image = inner_->acquire(world);
    seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return image;
  }
  double take() { return std::exchange(seconds_, 0); }

 private:
  std::shared_ptr<ar::FrameSource> inner_;
  double seconds_ = 0;
};

WindowCamera::WindowCamera(const WindowOptions& options, const std::string& sheet_name, Log& log)
    : sheet_name_(sheet_name),
      synthetic_(std::make_shared<ar::SyntheticCamera>()),
      tracking_(std::make_shared<ar::ScriptedImageProvider>()) {
  description_ = "the synthetic camera";
  source_ = synthetic_;
  const CameraChoice& c = options.camera;
  if (c.kind == CameraChoice::Kind::photo) {
    Image photo;
    if (std::string e = load_picture(c.file, photo); !e.empty()) {
      log.error("the camera photo cannot be used: " + e + "; the synthetic camera takes its place");
    } else {
      source_ = std::make_shared<PhotoSource>(photo);
      description_ = "the photo " + c.file;
      follow_synthetic_ = false;
    }
  } else if (c.kind != CameraChoice::Kind::synthetic) {
    log.error(std::string(c.kind == CameraChoice::Kind::webcam ? "a webcam" : "a video") +
              " cannot be the camera in this build; the synthetic camera takes its place");
  }
  if (!options.sheet.empty()) {
    Image look;
    if (std::string e = load_picture(options.sheet, look); !e.empty())
      log.error("the sheet picture cannot be used: " + e + "; the printed sheet shows instead");
    else
      synthetic_->set_look(sheet_name_, std::move(look));
  }
  timed_ = std::make_shared<Timed>(source_);
  update_sheet();
}

WindowCamera::~WindowCamera() = default;

void WindowCamera::install(World& world) { ar::install_ar_session(world, tracking_, timed_); }

double WindowCamera::take_capture_seconds() { return timed_->take(); }

void WindowCamera::update_sheet() {
  ar::Pose pose = ar::sheet_pose(position_, angles_);
  synthetic_->set_pose(sheet_name_, pose);
  tracking_->set_pose(sheet_name_, follow_synthetic_ ? pose : ar::default_sheet_pose());
  // Tracked while the sheet's centre is before the camera and inside its view (the synthetic
  // camera's 60 degrees across the long side, a little less across the short one).
  bool in_view = position_.z > 0 && std::abs(position_.x) < position_.z * 0.55f &&
                 std::abs(position_.y) < position_.z * 0.55f;
  tracking_->set_state(sheet_name_, !follow_synthetic_ || in_view ? ar::TrackingState::tracking
                                                                  : ar::TrackingState::limited);
}

void WindowCamera::handle(const SDL_Event& e) {
  if (!follow_synthetic_) return;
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
        position_.z = std::max(kNearest, position_.z - 2 * kStepMetres);
        break;
      case SDL_SCANCODE_PAGEDOWN:
        position_.z = std::min(kFarthest, position_.z + 2 * kStepMetres);
        break;
      case SDL_SCANCODE_HOME:
        position_ = {0, 0, ar::kDefaultSheetDistance};
        angles_ = {};
        break;
      default:
        return;
    }
    update_sheet();
  } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_RIGHT) {
    dragging_ = true;
  } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_RIGHT) {
    dragging_ = false;
  } else if (e.type == SDL_MOUSEMOTION && dragging_) {
    angles_.x = std::clamp(angles_.x + e.motion.yrel * kDegreesPerPixel, -70.0f, 70.0f);
    angles_.y = std::clamp(angles_.y + e.motion.xrel * kDegreesPerPixel, -70.0f, 70.0f);
    update_sheet();
  }
}

}  // namespace snowy::host
