/*
 * Plays the pictures of a folder as camera frames at a fixed rate. The folder is listed once, at
 * construction; acquire then picks a picture by the World's clock, so slow callers skip pictures
 * instead of falling behind.
 */
#include "platform/ar/frame_folder_source.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/core/world.h"

namespace snowy::ar {
namespace {

bool is_picture_name(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  // Taken as unsigned char because tolower is undefined for negative values.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

}  // namespace

FrameFolderSource::FrameFolderSource(std::string folder, double fps)
    : folder_(std::move(folder)), fps_(fps > 0 ? fps : 30) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
    if (entry.is_regular_file(ec) && is_picture_name(entry.path()))
      files_.push_back(entry.path().string());
  // Sorted by characters, so "10.png" comes before "2.png" unless the numbers are zero-padded.
  std::sort(files_.begin(), files_.end());
  if (ec)
    listing_error_ = "camera frames: " + folder_ + " cannot be read as a folder";
  else if (files_.empty())
    listing_error_ = "camera frames: " + folder_ + " holds no PNG or JPEG pictures";
}

const CameraImage& FrameFolderSource::acquire(World& world) {
  // The constructor has no World to report to, so its error is told here.
  if (!listing_error_.empty()) {
    say(world, listing_error_);
    return image();
  }
  if (!started_) {
    started_ = true;
    start_time_ = world.time();
  }
  // The small addition keeps a product such as 2.9999999999999996 from being floored to 2.
  const long index = static_cast<long>(std::floor((world.time() - start_time_) * fps_ + 1e-9));
  if (index == shown_) return image();
  // Noted before reading, so an unreadable picture is not retried while its index lasts.
  shown_ = index;
  if (index >= static_cast<long>(files_.size())) {
    withdraw();
    say(world,
        "camera frames: " + folder_ + " ended after " + std::to_string(files_.size()) + " frames");
    return image();
  }
  std::string error;
  const cv::Mat bgr = read_picture_file(files_[static_cast<size_t>(index)], error);
  if (bgr.empty()) {
    withdraw();
    say(world, "camera frame " + error);
  } else {
    publish(bgr);
  }
  return image();
}

}  // namespace snowy::ar
