#pragma once
// VideoFrameSource: a camera that plays a video file (through OpenCV's video input), or one that
// is a webcam (a V4L2 device by index).
//
// A video plays at `fps` frames a second of the World's time (0: the file's own rate), from the
// first frame it is asked for; when it ends it delivers no frame. A webcam delivers its newest
// frame whenever asked. A file or device that cannot be opened, a video that ends, a webcam that
// stops delivering or changes its frame size: each is said once in the World's diagnostics, and
// nothing fails.

#include <memory>
#include <string>

#include "platform/ar/captured_frame_source.h"

namespace cv {
class VideoCapture;
}

namespace snowy::ar {

class VideoFrameSource : public CapturedFrameSource {
 public:
  static std::unique_ptr<VideoFrameSource> video_file(std::string path, double fps = 0);
  static std::unique_ptr<VideoFrameSource> webcam(int index, int width = 640, int height = 480);
  ~VideoFrameSource() override;

  const CameraImage& acquire(World& world) override;

 private:
  VideoFrameSource();
  bool open(World& world);
  const CameraImage& next_video_frame(World& world);
  const CameraImage& next_webcam_frame(World& world);

  std::string name_;  // "camera video PATH" or "webcam N"
  std::string path_;
  int device_ = -1;  // webcam index; -1 for a file
  int width_ = 0, height_ = 0;
  double fps_ = 0;
  std::unique_ptr<cv::VideoCapture> capture_;
  bool tried_ = false, ended_ = false, started_ = false;
  double start_time_ = 0;
  long read_ = 0;  // frames read from the file so far
  cv::Size size_;  // of the first frame delivered
};

}  // namespace snowy::ar
