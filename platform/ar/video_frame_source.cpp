/*
 * Delivers camera images from a video file or a webcam. The factories just store settings; the
 * first acquire opens the capture, and later ones read from it, paced by World time for a file and
 * one frame per call for a webcam. Frames go out through publish, and withdraw is called when they
 * stop.
 */
#include "platform/ar/video_frame_source.h"

#include <cmath>
#include <filesystem>
#include <opencv2/videoio.hpp>

#include "platform/core/world.h"

namespace snowy::ar {
namespace {

std::string size_text(cv::Size s) {
  return std::to_string(s.width) + " x " + std::to_string(s.height);
}

// The next frame of the capture as 8-bit BGR; false when it has none (ended, gone, or broken).
bool read_colour_frame(cv::VideoCapture& capture, cv::Mat& bgr) {
  try {
    if (!capture.read(bgr)) return false;
  } catch (const cv::Exception&) {
    return false;
  }
  // A frame in another pixel format counts as no frame, which ends a video and closes a webcam.
  return !bgr.empty() && bgr.type() == CV_8UC3;
}

}  // namespace

VideoFrameSource::VideoFrameSource() = default;
VideoFrameSource::~VideoFrameSource() = default;

std::unique_ptr<VideoFrameSource> VideoFrameSource::video_file(std::string path, double fps) {
  std::unique_ptr<VideoFrameSource> s(new VideoFrameSource);
  // Built before path is moved from on the next line.
  s->name_ = "camera video " + path;
  s->path_ = std::move(path);
  s->fps_ = fps;
  return s;
}

std::unique_ptr<VideoFrameSource> VideoFrameSource::webcam(int index, int width, int height) {
  std::unique_ptr<VideoFrameSource> s(new VideoFrameSource);
  s->name_ = "webcam " + std::to_string(index);
  s->device_ = index;
  s->width_ = width;
  s->height_ = height;
  return s;
}

bool VideoFrameSource::open(World& world) {
  // One attempt is made, and a failure is remembered; next_webcam_frame clears the flag to allow
  // another.
  if (tried_) return capture_ != nullptr;
  tried_ = true;
  // Asking OpenCV about a file or device that is not there only fills the console with its
  // backends' complaints.
  const std::string node = device_ >= 0 ? "/dev/video" + std::to_string(device_) : path_;
  // With an error code, exists reports a file system error as false instead of throwing.
  std::error_code ec;
  if (!std::filesystem::exists(node, ec)) {
    say(world, name_ + " cannot be opened");
    return false;
  }
  auto capture = std::make_unique<cv::VideoCapture>();
  try {
    if (device_ >= 0) {
      capture->open(device_, cv::CAP_V4L2);
      if (capture->isOpened() && width_ > 0 && height_ > 0) {
        capture->set(cv::CAP_PROP_FRAME_WIDTH, width_);
        capture->set(cv::CAP_PROP_FRAME_HEIGHT, height_);
      }
    } else {
      capture->open(path_, cv::CAP_ANY);
    }
  } catch (const cv::Exception&) {
    // Leaves the capture closed, so an exception ends in the same failure branch as a plain
    // refusal.
    capture->release();
  }
  if (!capture->isOpened()) {
    say(world, name_ + " cannot be opened");
    return false;
  }
  // A caller's positive rate wins. Otherwise the file's rate is used if it lies between 0 and
  // 1000, else 30.
  if (device_ < 0 && !(fps_ > 0)) {
    const double own = capture->get(cv::CAP_PROP_FPS);
    fps_ = own > 0 && own < 1000 ? own : 30;
  }
  capture_ = std::move(capture);
  return true;
}

const CameraImage& VideoFrameSource::acquire(World& world) {
  if (ended_ || !open(world)) return image();
  return device_ >= 0 ? next_webcam_frame(world) : next_video_frame(world);
}

const CameraImage& VideoFrameSource::next_video_frame(World& world) {
  if (!started_) {
    started_ = true;
    start_time_ = world.time();
  }
  // Frames due by now, counting the first at time 0: at 30 fps, 0.1 s after the start gives 4. The
  // small term keeps a product just below a whole number from losing a frame.
  const long wanted = static_cast<long>(std::floor((world.time() - start_time_) * fps_ + 1e-9)) + 1;
  cv::Mat bgr;
  bool got = false;
  // Catches up by reading and dropping: with 1 read and 4 wanted, three are read and the last is
  // published. With none due, the previous image stays.
  while (read_ < wanted) {
    if (!read_colour_frame(*capture_, bgr)) {
      ended_ = true;
      capture_.reset();
      withdraw();
      say(world, name_ + " ended after " + std::to_string(read_) + " frames");
      return image();
    }
    ++read_;
    got = true;
  }
  if (got) publish(bgr);
  return image();
}

const CameraImage& VideoFrameSource::next_webcam_frame(World& world) {
  cv::Mat bgr;
  if (!read_colour_frame(*capture_, bgr)) {
    // Gone (unplugged, taken by another program): tried again on the next frame.
    withdraw();
    say(world, name_ + " stopped delivering frames");
    capture_.reset();
    // Lets the next acquire run open again, including its check that the device exists.
    tried_ = false;
    return image();
  }
  // The first frame sets the size without a message. The size outlives a reopening, so a webcam
  // that returns with another size is reported.
  if (size_.empty()) size_ = bgr.size();
  if (bgr.size() != size_)
    say(world, name_ + " now delivers frames of " + size_text(bgr.size()) + " instead of " +
                   size_text(size_));
  size_ = bgr.size();
  publish(bgr);
  return image();
}

}  // namespace snowy::ar
