#pragma once
// DetectingImageProvider: image tracking that finds the printed sheets in the camera's frames.
//
// For every reference image it knows (those of the World's tracked-image managers, or added
// with add_reference) it looks for the sheet in each new frame (SheetDetector), follows a found
// sheet from frame to frame (SheetTracker) and looks for it afresh when the tracker loses it.
// The corners are smoothed (a One-Euro filter: steady while the sheet rests, little lag while it
// moves) and the pose comes from them and the frame's intrinsics (planar PnP), turned to the
// screen's orientation.
//
// Where the frame's intrinsics are only assumed (the camera said nothing), every sighting of a
// whole sheet measures the focal length (FocalLengthEstimator); once the measurement refutes the
// assumed one (it lies more than three standard errors away), poses are fitted with the measured
// one, and the AR camera follows it (camera_intrinsics). Where the assumption holds as far as
// the sheets can tell, nothing changes. Given intrinsics (a calibration, a field of view, a
// camera that reports them) are always used as they are.
//
// States: none until a sheet is first found; tracking while it is followed whole and well;
// limited while it is followed only partly (over the frame's edge, or few points agree: blurred
// or covered) and once it is lost after having been found. When the camera delivers no frame
// (a missing or broken file, a video that ended, a webcam gone) every sheet is reported none.
//
// A reference image's features come from its stored file (ReferenceImage::features_path) when
// that is there and made from the same picture, otherwise they are computed once; a picture with
// too few features is refused with a message naming it, and never found.
//
// Looking for a sheet not being followed (the costly part) runs in a worker thread of the
// provider's, on a copy of the newest frame, while the main thread goes on; one search at a time.
// Following, smoothing, poses and every report stay on the calling thread (the main thread).
// How a search's result joins the frames (set_search_overlap):
//   - overlapped (a window, a phone): frames go on while the search runs; the first frame after
//     it is done takes the result, follows the found sheet from the searched frame into its own
//     and reports it, so the managers' events come in that frame, on the main thread, in order.
//   - not overlapped (the default: the simulator and tests): the frame that starts a search waits
//     for it, so the same frames give the same results at any machine's speed.
// OpenCV's own worker threads are off.

#include <array>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/camera_frame.h"
#include "platform/ar/focal_length_estimator.h"
#include "platform/ar/image_tracking_provider.h"
#include "platform/ar/one_euro_filter.h"
#include "platform/ar/reference_image_library.h"
#include "platform/ar/sheet_detector.h"
#include "platform/ar/sheet_features.h"
#include "platform/ar/sheet_tracker.h"

namespace snowy {
class World;
}

namespace snowy::ar {

class DetectingImageProvider : public ImageTrackingProvider {
 public:
  DetectingImageProvider();
  ~DetectingImageProvider() override;

  // Where messages go (a refused reference image, a frame of another size); by default the
  // World's diagnostics when there is one.
  std::function<void(const std::string&)> on_message;

  // Knows the sheet from now on; "" or the reason it is refused (naming it).
  std::string add_reference(const ReferenceImage& reference);
  // Knows the sheet by features computed elsewhere, printed `size` metres (width, height).
  void add_features(std::shared_ptr<const SheetFeatures> features, Vec2 size);

  // The World whose frames these are (or none): its tracked-image managers' reference images are
  // looked for, its time and screen orientation used, its diagnostics told. Must outlive the
  // attachment; attach(nullptr) ends it.
  void attach(World* world) { world_ = world; }
  // The session's frame (see ImageTrackingProvider): process() with the attached World's time and
  // orientation (without one: 30 frames a second, landscape left). An empty frame is no frame.
  void process_frame(const CameraImage& frame) override;
  // Looks at one frame, taken at `time` seconds, shown turned by `quarter_turns`.
  void process(const CameraImage& image, double time, int quarter_turns);
  // The camera delivers nothing: every sheet is reported none.
  void no_frame();

  // Whether frames go on while a search runs (see the file comment); off by default.
  void set_search_overlap(bool overlap) { overlap_ = overlap; }
  bool search_overlap() const { return overlap_; }
  // The least time (seconds of the frames' clock) from one search to the next while some sheet is
  // followed; 0 (the default): a sheet not being followed is searched for in every frame. Where
  // the search shares the frame's thread (a browser without threads) it costs more than the rest
  // of a frame, and a sheet that is already followed needs none: the others are then looked for
  // only now and then. While nothing is followed every frame searches, whatever the interval.
  void set_search_interval(double seconds) { search_interval_ = seconds; }
  double search_interval() const { return search_interval_; }
  // The search's detector from now on (after a search under way ends).
  void set_detector_options(const SheetDetector::Options& options);
  // True from the frame that starts a search until the frame that takes its result.
  bool searching() const { return search_ != nullptr; }
  // Blocks until the worker has finished the search (if any); the next frame takes the result.
  void wait_for_search() const;

  std::span<const ImageObservation> observations() const override { return observations_; }
  CameraIntrinsics camera_intrinsics(const CameraImage& frame) const override;
  std::optional<FocalLengthEstimate> focal_length_estimate() const override;

  // The sheet's corners in the last frame (sensor pixels, centres at integers; top left, top
  // right, bottom right, bottom left), smoothed; empty when it was not seen in it.
  std::vector<cv::Point2f> corners(const std::string& name) const;

 private:
  struct Sheet;
  struct Search;
  Sheet* sheet_named(const std::string& name);
  void start_search(const cv::Mat& grey, const std::vector<Sheet*>& lost);
  // Waits for the search and starts following each sheet it found that is still looked for,
  // from the frame it searched.
  void take_search();
  // Whether this frame (at `time`) starts a search for the sheets not followed.
  bool search_due(double time) const;
  // The sheet's corners, pose and state from this frame's sighting; then reports it.
  void place(Sheet& sheet, double scale, const CameraImage& image, double time, int quarter_turns);
  void report(Sheet& sheet);
  void measure_lens(const std::array<cv::Point2f, 4>& corners, Vec2 size, const CameraImage& image,
                    double scale);
  void message(const std::string& text);

  SheetDetector detector_;  // the search's: touched only by the worker while one runs
  std::vector<std::unique_ptr<Sheet>> sheets_;
  std::vector<std::string> refused_;  // names refused once, not tried again
  std::vector<ImageObservation> observations_;
  uint64_t last_version_ = 0;
  cv::Size last_size_;
  World* world_ = nullptr;
  uint64_t frames_ = 0;
  // The lens measured from the sheets, for the camera of this size and assumed focal length.
  FocalLengthEstimator lens_;
  bool lens_in_use_ = false;
  bool lens_assumed_ = false;  // the last frame's intrinsics were assumed
  int lens_width_ = 0, lens_height_ = 0;
  float lens_assumed_focal_ = 0;
  bool overlap_ = false;
  double search_interval_ = 0;
  std::optional<double> last_search_;  // when the last search started (frame time)
  std::unique_ptr<Search> search_;     // destroyed first: waits for the worker
};

}  // namespace snowy::ar
