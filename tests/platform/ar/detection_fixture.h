/*
 * Loads the train sheet on the first call of train_sheet() and hands the same const object to
 * later callers. A loading problem is recorded as a failure in the test that happens to call
 * first, without throwing. If the stored features cannot be read, `features` stays null, so a test
 * can check it before giving it to a provider.
 */
#pragma once
// The train sheet as shipped (picture, description and stored features) and a frame set of it,
// loaded once per test program: the detection tests share them.

#include <gtest/gtest.h>

#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>

#include "platform/ar/frames/frame_set.h"
#include "platform/ar/sheet_description.h"
#include "platform/ar/sheet_features.h"

namespace snowy::ar::test {

inline std::string train_json() {
  return std::string(SNOWY_SOURCE_DIR) + "/assets/sheets/train.json";
}

struct TrainSheet {
  LoadedSheet loaded;
  Image picture;
  std::shared_ptr<const SheetFeatures> features;
  std::unique_ptr<frames::FrameSet> frames;
};

inline const TrainSheet& train_sheet() {
  // A function-local static is initialised once, even when threads race here. The object is never
  // deleted, so references to it hold until the program ends.
  static const TrainSheet* sheet = [] {
    auto* s = new TrainSheet;
    s->loaded = load_sheet(train_json());
    if (!s->loaded.ok()) ADD_FAILURE() << s->loaded.error;
    s->picture = s->loaded.reference.picture->read_pixels();
    std::string error;
    auto features = load_sheet_features(s->loaded.reference.features_path, s->picture, error);
    if (!features)
      ADD_FAILURE() << error << " (run make_features " << train_json() << ")";
    else
      s->features = std::make_shared<const SheetFeatures>(std::move(*features));
    const frames::PrintedSheet printed = frames::read_printed_sheet(train_json());
    s->frames = std::make_unique<frames::FrameSet>(printed.bgr, printed.colouring_area);
    return s;
  }();
  return *sheet;
}

inline cv::Mat grey(const cv::Mat& bgr) {
  cv::Mat g;
  cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
  return g;
}

}  // namespace snowy::ar::test
