#pragma once
// Camera frames and where they come from.
//
// The device camera's sensor is mounted landscape, like a phone's back camera: its image is
// wider than tall and shows the scene upright when the device is held in landscape left. Held in
// portrait, the screen shows the image turned a quarter turn clockwise (see display_transform.h).
//
// Pixel rows of every plane are stored top to bottom, as the camera delivers them.
//
// YUV frames are BT.601 full range: Y = 0.299 R + 0.587 G + 0.114 B,
// Cb = 128 - 0.168736 R - 0.331264 G + 0.5 B, Cr = 128 + 0.5 R - 0.418688 G - 0.081312 B
// (bytes, rounded, clamped), with the chrominance of each 2 x 2 block of pixels (the mean of its
// RGB) in an interleaved plane of ceil(W/2) x ceil(H/2) pixels, Cb first.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ar/instruction_set.h"
#include "platform/core/math.h"
#include "platform/render/image.h"
#include "platform/render/shared_pixels.h"

namespace snowy {
class World;
}

namespace snowy::ar {

enum class CameraFormat { rgba, yuv };

// Pinhole intrinsics of the sensor, in pixels of its image (x from the left, y from the top).
struct CameraIntrinsics {
  float focal_length = 0;  // pixels; square pixels
  Vec2 principal_point;    // pixels
  int width = 0, height = 0;
  // Nobody said them: the default field of view stands in (a photo, a video or a webcam without
  // a calibration or a field of view given), and the tracking may measure better ones.
  bool assumed = false;
};

// The default camera: 1920 x 1080 RGBA, 60 degrees across the long side.
constexpr int kDefaultCameraWidth = 1920;
constexpr int kDefaultCameraHeight = 1080;
constexpr float kDefaultLongSideFieldOfView = 60;  // degrees

// A sensor of that size with `long_side_fov` degrees across its longer side, centred.
CameraIntrinsics pinhole_intrinsics(int width, int height,
                                    float long_side_fov = kDefaultLongSideFieldOfView);

// The planes live in SharedPixels stores: a copy of the image, or a texture showing it, keeps the
// frame's bytes as they were while the source writes its next frame (into another buffer).
struct CameraImage {
  CameraFormat format = CameraFormat::rgba;
  int width = 0, height = 0;
  SharedPixels rgba;    // rgba: width x height x 4
  SharedPixels luma;    // yuv: width x height
  SharedPixels chroma;  // yuv: chroma_width() x chroma_height() x 2 (Cb, Cr)
  CameraIntrinsics intrinsics;
  // Changes whenever the content, size or format changes; 0 = no frame yet. Unique across all
  // cameras (new_frame_version), so a camera put in another's place is never taken for it.
  uint64_t version = 0;

  int chroma_width() const { return (width + 1) / 2; }
  int chroma_height() const { return (height + 1) / 2; }
  bool empty() const { return version == 0 || width <= 0 || height <= 0; }
};

// A version no frame of any camera had before (never 0).
uint64_t new_frame_version();

// BT.601 full-range conversions (see the file comment). rgba_to_yuv's twins give the same bytes.
void rgba_to_yuv(const Image& rgba, std::vector<uint8_t>& luma, std::vector<uint8_t>& chroma,
                 InstructionSet instructions = InstructionSet::best);
// rgba_to_yuv of the block rows [first_block_row, end_block_row) alone (image rows 2 first ..
// 2 end - 1), into planes already sized for the whole image: a frame converted piece by piece,
// on any threads, gives the bytes of the whole conversion.
void rgba_rows_to_yuv(const Image& rgba, int first_block_row, int end_block_row, uint8_t* luma,
                      uint8_t* chroma, InstructionSet instructions = InstructionSet::best);
Image yuv_to_rgba(int width, int height, const std::vector<uint8_t>& luma,
                  const std::vector<uint8_t>& chroma);

// A camera: synthetic renderer, image files, video or a webcam.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The camera image of this frame for the World (its screen orientation, its sheets). Called
  // once or more per frame; returns the same image (same version) while nothing changed.
  virtual const CameraImage& acquire(World& world) = 0;
};

}  // namespace snowy::ar
