#pragma once
// CapturedFrameSource: what the camera sources that read real pictures share (photos, folders
// of frames, video files, webcams): turning a decoded picture into the camera image, in RGBA or
// YUV, with the intrinsics of a calibration or a field of view; and saying what went wrong once,
// in the World's diagnostics, while delivering no frame.
//
// Pictures are shown as the sensor would deliver them: a landscape photo is upright in landscape
// left (see camera_frame.h); the screen's orientation turns it as it turns a live image.

#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "platform/ar/camera_frame.h"

namespace snowy::ar {

// A calibration file: JSON with the image size it was made at and the pinhole values OpenCV's
// calibration gives (pixels, pixel centres at integers):
//   {"width": 640, "height": 480, "fx": 554.3, "fy": 554.3, "cx": 319.5, "cy": 239.5}
// ("fy" optional: pixels are square). nullopt and a reason when the file cannot be read or
// lacks a value.
std::optional<CameraIntrinsics> load_camera_calibration(const std::string& path,
                                                        std::string& error);

// The intrinsics for frames of that size: the calibration scaled to it, or without one a
// centred pinhole of `long_side_fov` degrees across the longer side, or without that the default
// field of view, marked assumed.
CameraIntrinsics intrinsics_for(int width, int height,
                                const std::optional<CameraIntrinsics>& calibration,
                                std::optional<float> long_side_fov);

class CapturedFrameSource : public FrameSource {
 public:
  // The camera image's format (default RGBA).
  void set_format(CameraFormat format) { format_ = format; }
  // Intrinsics from a calibration (see load_camera_calibration) ...
  void set_calibration(const CameraIntrinsics& calibration) { calibration_ = calibration; }
  // ... or from the field of view across the long side. Without either the camera says nothing:
  // its frames carry the default field of view (60 degrees), marked assumed.
  void set_field_of_view(float degrees) {
    calibration_.reset();
    field_of_view_ = degrees;
  }

 protected:
  // Makes the decoded picture (8-bit BGR, as OpenCV decodes) this source's image, a new version.
  void publish(const cv::Mat& bgr);
  // No frame from now on (the image is empty).
  void withdraw();
  // Tells the World's diagnostics, once for each distinct text.
  void say(World& world, const std::string& text);
  const CameraImage& image() const { return image_; }

 private:
  CameraFormat format_ = CameraFormat::rgba;
  std::optional<CameraIntrinsics> calibration_;
  std::optional<float> field_of_view_;
  CameraImage image_;
  std::string last_said_;
};

// Reads a PNG or JPEG picture file into 8-bit BGR; empty, with a reason, when it is missing, of
// another kind or damaged.
cv::Mat read_picture_file(const std::string& path, std::string& error);

}  // namespace snowy::ar
