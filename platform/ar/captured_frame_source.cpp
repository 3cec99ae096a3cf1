/*
 * Turns pictures from files into camera images. read_picture_file checks a file's kind and claimed
 * size before decoding it to BGR; publish converts such a picture to the chosen format, attaches
 * intrinsics and gives it a fresh version. The intrinsics come from a loaded calibration scaled to
 * the picture, or else from a field of view. When a source has nothing to show, withdraw empties
 * the image and say reports the reason, held back while it repeats.
 */
#include "platform/ar/captured_frame_source.h"

#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/core/world.h"

namespace snowy::ar {

std::optional<CameraIntrinsics> load_camera_calibration(const std::string& path,
                                                        std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot read the file";
    return std::nullopt;
  }
  // Parsing with exceptions off yields a discarded value for malformed text. That is not an
  // object, so number finds no key and the file is refused below.
  const nlohmann::json doc =
      nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  auto number = [&](const char* key, double& out) {
    auto it = doc.is_object() ? doc.find(key) : doc.end();
    if (doc.is_object() && it != doc.end() && it->is_number()) {
      out = it->get<double>();
      return true;
    }
    return false;
  };
  double w = 0, h = 0, fx = 0, fy = 0, cx = 0, cy = 0;
  if (!number("width", w) || !number("height", h) || !number("fx", fx) || !number("cx", cx) ||
      !number("cy", cy) || !(w >= 2) || !(h >= 2) || !(fx > 0)) {
    error = path + ": a calibration needs width, height, fx, cx and cy (positive sizes)";
    return std::nullopt;
  }
  // A missing or non-positive fy falls back to fx, which makes the average below equal to fx.
  if (!number("fy", fy) || !(fy > 0)) fy = fx;
  // Beyond these the values no longer fit the int and float they are kept in.
  constexpr double kMaxSide = 1 << 16, kMaxPixels = 1e7;
  if (w > kMaxSide || h > kMaxSide || fx > kMaxPixels || fy > kMaxPixels ||
      std::fabs(cx) > kMaxPixels || std::fabs(cy) > kMaxPixels) {
    error = path + ": the calibration's values are out of range";
    return std::nullopt;
  }
  CameraIntrinsics k;
  k.width = static_cast<int>(w);
  k.height = static_cast<int>(h);
  k.focal_length = static_cast<float>(0.5 * (fx + fy));
  // The file counts pixel centres at integers, while the intrinsics here measure from the image's
  // edge, hence the half pixel: cx 319.5 at width 640 becomes 320, the exact middle, as
  // pinhole_intrinsics would give.
  k.principal_point = {static_cast<float>(cx + 0.5), static_cast<float>(cy + 0.5)};
  return k;
}

CameraIntrinsics intrinsics_for(int width, int height,
                                const std::optional<CameraIntrinsics>& calibration,
                                std::optional<float> long_side_fov) {
  if (!calibration || calibration->width <= 0) {
    CameraIntrinsics k =
        pinhole_intrinsics(width, height, long_side_fov.value_or(kDefaultLongSideFieldOfView));
    // Only the default angle counts as assumed; one that was set explicitly does not.
    k.assumed = !long_side_fov;
    return k;
  }
  // The focal length follows the width ratio alone, the principal point each axis by its own: a
  // 640 x 480 calibration with focal length 554.3 used at 1280 x 960 gives 1108.6, and its centre
  // (320, 240) moves to (640, 480).
  const float s = static_cast<float>(width) / static_cast<float>(calibration->width);
  CameraIntrinsics k = *calibration;
  k.width = width;
  k.height = height;
  k.focal_length *= s;
  k.principal_point = {k.principal_point.x * s,
                       k.principal_point.y * static_cast<float>(height) / calibration->height};
  return k;
}

void CapturedFrameSource::publish(const cv::Mat& bgr) {
  cv::Mat rgba_mat;
  cv::cvtColor(bgr, rgba_mat, cv::COLOR_BGR2RGBA);
  image_.format = format_;
  image_.width = rgba_mat.cols;
  image_.height = rgba_mat.rows;
  image_.intrinsics = intrinsics_for(rgba_mat.cols, rgba_mat.rows, calibration_, field_of_view_);
  if (format_ == CameraFormat::rgba) {
    image_.rgba.assign(rgba_mat.data, rgba_mat.data + rgba_mat.total() * 4);
    // The planes of the other format are emptied, so a format change leaves no stale pixels beside
    // the new ones.
    image_.luma.clear();
    image_.chroma.clear();
  } else {
    Image rgba;
    rgba.width = rgba_mat.cols;
    rgba.height = rgba_mat.rows;
    rgba.pixels.assign(rgba_mat.data, rgba_mat.data + rgba_mat.total() * 4);
    image_.rgba.clear();
    rgba_to_yuv(rgba, image_.luma.rewrite(), image_.chroma.rewrite());
  }
  image_.version = new_frame_version();
  // A good frame ends the silence: if the same failure comes back afterwards, say reports it
  // again.
  last_said_.clear();
}

void CapturedFrameSource::withdraw() { image_ = CameraImage(); }

void CapturedFrameSource::say(World& world, const std::string& text) {
  // Only the latest text is compared, so a source may call this every frame, and A, A, B, A is
  // told as A, B, A.
  if (text == last_said_) return;
  last_said_ = text;
  if (world.diagnostics) world.diagnostics(text);
}

namespace {

// The largest photo side read: beyond a phone camera's largest pictures.
constexpr int kMaxPhotoSide = 8192;

// The width and height a PNG or JPEG header gives; nullopt when the header cannot be read (the
// decoder then says what is wrong).
std::optional<std::pair<int64_t, int64_t>> header_size(const std::vector<uint8_t>& bytes,
                                                       bool png) {
  if (png) {
    // After the 8-byte signature come the chunk's length and its type at byte 12, then width at 16
    // and height at 20, so 24 bytes must be there before be32 reads them.
    if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    auto be32 = [&](size_t at) {
      // Widened to 64 bits before shifting, so a top byte of 0x80 or more stays a large positive
      // size and fails the limit instead of turning negative.
      return int64_t{bytes[at]} << 24 | int64_t{bytes[at + 1]} << 16 | int64_t{bytes[at + 2]} << 8 |
             int64_t{bytes[at + 3]};
    };
    return std::pair{be32(16), be32(20)};
  }
  tjhandle tj = tjInitDecompress();
  if (!tj) return std::nullopt;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const int rc = tjDecompressHeader3(tj, const_cast<unsigned char*>(bytes.data()),
                                     static_cast<unsigned long>(bytes.size()), &width, &height,
                                     &subsampling, &colorspace);
  // Released before the result is looked at, so a failed header read does not leak the handle.
  tjDestroy(tj);
  if (rc != 0) return std::nullopt;
  return std::pair{int64_t{width}, int64_t{height}};
}

}  // namespace

cv::Mat read_picture_file(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read the file";
    return {};
  }
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  const bool png = bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
                   bytes[3] == 'G';
  const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
  if (!png && !jpeg) {
    error = path + ": not a PNG or JPEG picture";
    return {};
  }
  // Checked before OpenCV takes memory for the pixels: a file of a few megabytes can claim a
  // picture of gigabytes.
  if (auto size = header_size(bytes, png);
      size && (size->first > kMaxPhotoSide || size->second > kMaxPhotoSide)) {
    // Either side over the limit is enough to refuse. A header that gave no size skips this check
    // and goes on to the decoder.
    error = path + ": the picture is larger than " + std::to_string(kMaxPhotoSide) + " x " +
            std::to_string(kMaxPhotoSide) + " pixels";
    return {};
  }
  cv::Mat bgr;
  try {
    bgr = cv::imdecode(bytes, cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    // A decoder exception ends as an empty picture, so it takes the same error path as a decode
    // that returns nothing.
    bgr.release();
  }
  if (bgr.empty() || bgr.cols < 2 || bgr.rows < 2) {
    error = path + ": the picture is damaged";
    return {};
  }
  return bgr;
}

}  // namespace snowy::ar
