#include "platform/ar/detecting_image_provider.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/display_transform.h"
#include "platform/ar/planar_pose.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace snowy::ar {
namespace {

// Corner smoothing, in sensor pixels: at rest the corners are held to a cut-off of 1 Hz; every
// 100 pixels per second of movement raises it by 5 Hz, so a moving sheet is followed closely.
constexpr double kMinCutoff = 1.0, kBeta = 0.05, kDerivativeCutoff = 1.0;
// Tracking with fewer of its points agreeing than this counts as limited (blur, a hand).
constexpr double kGoodAgreement = 0.5;
// Frames are looked at with their longer side at most this long: a VGA frame as it is, a
// 16:9 frame at the same height of about 450 rows.
constexpr int kWorkingLongSide = 800;

cv::Mat grey_of(const CameraImage& image) {
  if (image.format == CameraFormat::yuv) {
    if (image.luma.size() != size_t(image.width) * image.height) return {};
    return cv::Mat(image.height, image.width, CV_8U, const_cast<uint8_t*>(image.luma.data()));
  }
  if (image.rgba.size() != size_t(image.width) * image.height * 4) return {};
  const cv::Mat rgba(image.height, image.width, CV_8UC4, const_cast<uint8_t*>(image.rgba.data()));
  cv::Mat grey;
  cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
  return grey;
}

// Corner noise of a sighting in the working frame's pixels, for weighing what it says of the
// focal length.
constexpr double kCornerNoise = 0.5;
// A measured focal length replaces the assumed one once the assumed one lies further than this
// many standard errors from it: where the assumption is as good as the measurement can tell,
// nothing changes.
constexpr double kAssumptionRefuted = 3;

// The frame's own intrinsics; a frame without usable ones is taken to have the default field of
// view, assumed.
CameraIntrinsics intrinsics_of(const CameraImage& image) {
  const CameraIntrinsics& k = image.intrinsics;
  if (k.focal_length > 0 && k.width == image.width && k.height == image.height) return k;
  CameraIntrinsics assumed = pinhole_intrinsics(image.width, image.height);
  assumed.assumed = true;
  return assumed;
}

// Where the sheet lies in the image by its outline corners (pixel centres at integers).
SheetInImage sheet_in_image(const std::array<cv::Point2f, 4>& corners, Vec2 size, int width,
                            int height) {
  const float w = size.x / 2, h = size.y / 2;
  // Sheet frame: x to the right edge, z to the top edge.
  const std::array<cv::Point2f, 4> plane = {{{-w, h}, {w, h}, {w, -h}, {-w, -h}}};
  std::array<cv::Point2f, 4> image;
  for (int i = 0; i < 4; ++i)
    image[i] = {(corners[i].x + 0.5f) / static_cast<float>(width),
                (corners[i].y + 0.5f) / static_cast<float>(height)};
  SheetInImage out;
  const cv::Mat m = cv::getPerspectiveTransform(plane.data(), image.data());
  for (int i = 0; i < 9; ++i) out.homography[i] = m.at<double>(i / 3, i % 3);
  out.width = width;
  out.height = height;
  return out;
}

std::string size_text(cv::Size s) {
  return std::to_string(s.width) + " x " + std::to_string(s.height);
}

}  // namespace

struct DetectingImageProvider::Sheet {
  std::string name;
  std::shared_ptr<const SheetFeatures> features;
  std::weak_ptr<Texture> picture;  // the reference picture they were computed from, if any
  Vec2 size;
  SheetTracker tracker;
  bool ever_found = false;
  TrackingState state = TrackingState::none;
  Pose pose;
  SheetInImage in_image;
  std::array<OneEuroFilter, 8> filters;
  std::vector<cv::Point2f> corners;
  // This frame's: where the sheet was seen, and whether a search found it (not the tracker).
  std::optional<SheetSighting> seen;
  bool fresh = false;

  Sheet() { filters.fill(OneEuroFilter(kMinCutoff, kBeta, kDerivativeCutoff)); }
  void lose() {
    tracker.stop();
    for (OneEuroFilter& f : filters) f.reset();
    corners.clear();
  }
};

// A browser build without threads defers the search to the frame that takes it.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr std::launch kSearchLaunch = std::launch::deferred;
#else
constexpr std::launch kSearchLaunch = std::launch::async;
#endif

// A search for the sheets not being followed, in one frame, run by the worker.
struct DetectingImageProvider::Search {
  cv::Mat grey;  // the frame searched (the provider's own copy)
  struct Wanted {
    std::shared_ptr<const SheetFeatures> features;
    std::optional<SheetSighting> seen;
  };
  std::vector<Wanted> sheets;
  std::future<void> done;

  ~Search() {
    if (done.valid()) done.wait();
  }
};

DetectingImageProvider::DetectingImageProvider() {
  // Detection is the frame's work on the main thread, like everything else of the frame: no pool
  // of OpenCV's own competes with it (a frame needs well under one core's 10 ms).
  cv::setNumThreads(0);
}
DetectingImageProvider::~DetectingImageProvider() = default;

void DetectingImageProvider::message(const std::string& text) {
  if (on_message)
    on_message(text);
  else if (world_ && world_->diagnostics)
    world_->diagnostics(text);
}

DetectingImageProvider::Sheet* DetectingImageProvider::sheet_named(const std::string& name) {
  for (auto& s : sheets_)
    if (s->name == name) return s.get();
  return nullptr;
}

void DetectingImageProvider::add_features(std::shared_ptr<const SheetFeatures> features,
                                          Vec2 size) {
  if (!features) return;
  Sheet* sheet = sheet_named(features->name);
  if (!sheet) {
    sheets_.push_back(std::make_unique<Sheet>());
    sheet = sheets_.back().get();
    sheet->name = features->name;
  }
  sheet->lose();
  sheet->features = std::move(features);
  sheet->size = size;
}

std::string DetectingImageProvider::add_reference(const ReferenceImage& reference) {
  auto refuse = [&](const std::string& why) {
    if (std::find(refused_.begin(), refused_.end(), reference.name) == refused_.end()) {
      refused_.push_back(reference.name);
      message(why);
    }
    return why;
  };
  if (!reference.picture || !reference.picture->has_pixels())
    return refuse("reference image \"" + reference.name + "\" has no picture");
  const Image picture = reference.picture->read_pixels();
  std::optional<SheetFeatures> features;
  if (!reference.features_path.empty() && std::filesystem::exists(reference.features_path)) {
    std::string why;
    features = load_sheet_features(reference.features_path, picture, why);
    if (!features)
      message("reference image \"" + reference.name + "\": " + why + "; computing its features");
  }
  if (!features) {
    std::string error;
    features = build_sheet_features(reference.name, picture, reference.colouring_area, error);
    if (!features) return refuse(error);
  }
  features->name = reference.name;
  add_features(std::make_shared<const SheetFeatures>(std::move(*features)),
               reference.physical_size());
  sheet_named(reference.name)->picture = reference.picture;
  return "";
}

void DetectingImageProvider::process_frame(const CameraImage& frame) {
  ++frames_;
  if (!world_) {
    process(frame, frames_ / 30.0, 0);
    return;
  }
  // The scene's sheets; a sheet known by name but from another picture (a new scene's) is
  // learnt again.
  for (TrackedImageManager* m : world_->find_all<TrackedImageManager>())
    for (const ReferenceImage& r : m->reference_library.images) {
      const Sheet* known = sheet_named(r.name);
      if (known ? known->picture.lock() != r.picture
                : std::find(refused_.begin(), refused_.end(), r.name) == refused_.end())
        add_reference(r);
    }
  process(frame, world_->time(), quarter_turns(world_->screen().orientation));
}

void DetectingImageProvider::no_frame() {
  last_version_ = 0;
  search_.reset();  // the camera went away: what it showed is no longer looked for
  for (auto& s : sheets_) {
    s->lose();
    s->state = TrackingState::none;
    report(*s);
  }
}

void DetectingImageProvider::process(const CameraImage& image, double time, int quarter_turns) {
  if (image.empty()) {
    no_frame();
    return;
  }
  if (image.version == last_version_) return;
  last_version_ = image.version;
  const cv::Mat grey = grey_of(image);
  if (grey.empty()) {
    message("camera frame " + std::to_string(image.width) + " x " + std::to_string(image.height) +
            " holds too few bytes; ignored");
    no_frame();
    return;
  }
  if (!last_size_.empty() && grey.size() != last_size_) {
    message("camera frames changed size from " + size_text(last_size_) + " to " +
            size_text(grey.size()) + "; the sheets are looked for afresh");
    search_.reset();  // of the old size: its sightings do not apply
    for (auto& s : sheets_) s->lose();
  }
  last_size_ = grey.size();
  lens_assumed_ = intrinsics_of(image).assumed;
  // Sheets are looked for in a frame of about VGA size, the size the features are made for: a
  // larger frame is reduced first (and the corners scaled back), which also keeps the cost of a
  // frame the same at any camera resolution.
  const int long_side = std::max(grey.cols, grey.rows);
  const double scale = long_side > kWorkingLongSide ? double(kWorkingLongSide) / long_side : 1.0;
  cv::Mat working = grey;
  if (scale < 1) cv::resize(grey, working, cv::Size(), scale, scale, cv::INTER_AREA);

  // A search of an earlier frame that is done: its sheets are followed from there into this one.
  // A deferred search (no threads) counts as done: taking it runs it here.
  if (search_ && search_->done.wait_for(std::chrono::seconds(0)) != std::future_status::timeout)
    take_search();
  std::vector<Sheet*> lost;
  for (auto& s : sheets_) {
    Sheet& sheet = *s;
    sheet.seen.reset();
    if (!sheet.features) continue;
    if (sheet.tracker.active()) sheet.seen = sheet.tracker.track(working);
    if (!sheet.seen) {
      sheet.lose();
      sheet.fresh = false;
      lost.push_back(&sheet);
    }
  }
  if (!lost.empty() && !search_ && search_due(time)) {
    last_search_ = time;
    start_search(working, lost);
    if (!overlap_) {
      // This frame's own search: the sightings are this frame's.
      search_->done.wait();
      for (size_t i = 0; i < lost.size(); ++i) {
        Sheet& sheet = *lost[i];
        sheet.seen = search_->sheets[i].seen;
        sheet.fresh = sheet.seen.has_value();
        if (sheet.seen) sheet.tracker.start(working, *sheet.features, sheet.seen->homography);
      }
      search_.reset();
    }
  }
  for (auto& s : sheets_)
    if (s->features) place(*s, scale, image, time, quarter_turns);
}

bool DetectingImageProvider::search_due(double time) const {
  if (search_interval_ <= 0 || !last_search_) return true;
  const bool following = std::any_of(sheets_.begin(), sheets_.end(),
                                     [](const auto& s) { return s->seen.has_value(); });
  // A clock that went back (a new session's time) counts as due.
  return !following || time - *last_search_ >= search_interval_ || time < *last_search_;
}

void DetectingImageProvider::start_search(const cv::Mat& grey, const std::vector<Sheet*>& lost) {
  search_ = std::make_unique<Search>();
  Search& search = *search_;
  search.grey = grey.clone();
  for (const Sheet* sheet : lost) search.sheets.push_back({sheet->features, std::nullopt});
  search.done = std::async(kSearchLaunch, [this, &search] {
    detector_.set_frame(search.grey);
    for (Search::Wanted& w : search.sheets) w.seen = detector_.find(*w.features);
  });
}

void DetectingImageProvider::set_detector_options(const SheetDetector::Options& options) {
  wait_for_search();
  detector_ = SheetDetector(options);
}

void DetectingImageProvider::wait_for_search() const {
  if (search_) search_->done.wait();
}

void DetectingImageProvider::take_search() {
  std::unique_ptr<Search> search = std::move(search_);
  search->done.get();
  for (const Search::Wanted& w : search->sheets) {
    if (!w.seen) continue;
    for (auto& s : sheets_)
      if (s->features == w.features && !s->tracker.active()) {
        s->tracker.start(search->grey, *s->features, w.seen->homography);
        s->fresh = true;
      }
  }
}

void DetectingImageProvider::place(Sheet& sheet, double scale, const CameraImage& image,
                                   double time, int quarter_turns) {
  if (!sheet.seen) {
    if (sheet.ever_found) sheet.state = TrackingState::limited;
    report(sheet);
    return;
  }
  const SheetSighting& seen = *sheet.seen;
  sheet.ever_found = true;
  std::array<cv::Point2f, 4> raw, smoothed;
  for (int i = 0; i < 4; ++i) {
    // Back to the frame's own pixels (centres at integers in both).
    const double x = (seen.corners[i].x + 0.5) / scale - 0.5,
                 y = (seen.corners[i].y + 0.5) / scale - 0.5;
    raw[i] = {static_cast<float>(x), static_cast<float>(y)};
    smoothed[i].x = static_cast<float>(sheet.filters[2 * i].filter(x, time));
    smoothed[i].y = static_cast<float>(sheet.filters[2 * i + 1].filter(y, time));
  }
  sheet.corners.assign(smoothed.begin(), smoothed.end());
  // Each sighting's own corners measure the lens; the pose is fitted to the smoothed ones.
  if (intrinsics_of(image).assumed && seen.inside) measure_lens(raw, sheet.size, image, scale);
  if (auto pose = pose_from_corners(smoothed, sheet.size, camera_intrinsics(image), quarter_turns))
    sheet.pose = *pose;
  sheet.in_image = sheet_in_image(smoothed, sheet.size, image.width, image.height);
  const bool well = seen.inside && (sheet.fresh || sheet.tracker.agreement() >= kGoodAgreement);
  sheet.state = well ? TrackingState::tracking : TrackingState::limited;
  sheet.fresh = false;
  report(sheet);
}

void DetectingImageProvider::report(Sheet& sheet) {
  for (ImageObservation& o : observations_)
    if (o.name == sheet.name) {
      o.state = sheet.state;
      o.pose = sheet.pose;
      o.in_image = sheet.in_image;
      return;
    }
  if (sheet.ever_found)
    observations_.push_back({sheet.name, sheet.state, sheet.pose, sheet.in_image});
}

void DetectingImageProvider::measure_lens(const std::array<cv::Point2f, 4>& corners, Vec2 size,
                                          const CameraImage& image, double scale) {
  const CameraIntrinsics assumed = intrinsics_of(image);
  if (assumed.width != lens_width_ || assumed.height != lens_height_ ||
      assumed.focal_length != lens_assumed_focal_) {
    // Another camera, or the same at another size: what was measured is not its.
    lens_.reset();
    lens_in_use_ = false;
    lens_width_ = assumed.width, lens_height_ = assumed.height;
    lens_assumed_focal_ = assumed.focal_length;
  }
  if (!(size.y > 0)) return;
  if (!lens_.add(corners, size.x / size.y, image.width, image.height, kCornerNoise / scale)) return;
  if (!lens_in_use_ &&
      std::abs(lens_.focal_length() - assumed.focal_length) > kAssumptionRefuted * lens_.sigma())
    lens_in_use_ = true;
}

CameraIntrinsics DetectingImageProvider::camera_intrinsics(const CameraImage& frame) const {
  CameraIntrinsics k = intrinsics_of(frame);
  if (k.assumed && lens_in_use_ && k.width == lens_width_ && k.height == lens_height_)
    k.focal_length = static_cast<float>(lens_.focal_length());
  return k;
}

std::optional<FocalLengthEstimate> DetectingImageProvider::focal_length_estimate() const {
  if (!lens_.has_estimate()) return std::nullopt;
  return FocalLengthEstimate{static_cast<float>(lens_.focal_length()),
                             static_cast<float>(lens_.confidence()), lens_.sightings(),
                             lens_in_use_ && lens_assumed_};
}

std::vector<cv::Point2f> DetectingImageProvider::corners(const std::string& name) const {
  for (const auto& s : sheets_)
    if (s->name == name) return s->corners;
  return {};
}

}  // namespace snowy::ar
