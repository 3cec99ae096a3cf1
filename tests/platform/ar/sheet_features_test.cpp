// Features of reference pictures: built, refused, stored and read back.
#include "platform/ar/sheet_features.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>

#include "tests/platform/ar/detection_fixture.h"
#include "tests/support/temp_dir.h"

namespace snowy::ar::test {
namespace {

TEST(SheetFeatures, TheStoredFeaturesAreThoseOfTheShippedPicture) {
  // Fails when the sheet was redrawn without running make_features.
  const TrainSheet& train = train_sheet();
  // Stops the test here when the features did not load, before they are dereferenced below.
  ASSERT_TRUE(train.features);
  EXPECT_EQ(train.features->name, "train");
  EXPECT_GE(static_cast<int>(train.features->keypoints.size()), SheetFeatures::kMinKeypoints);
}

TEST(SheetFeatures, APictureWithTooFewFeaturesIsRefusedByName) {
  std::string error;
  // One even colour has no corners or edges for a feature to sit on.
  Image blank(400, 560, Rgba{250, 250, 250, 255});
  EXPECT_FALSE(build_sheet_features("blank sheet", blank, {}, error));
  EXPECT_NE(error.find("\"blank sheet\""), std::string::npos) << error;
  EXPECT_NE(error.find("too few features"), std::string::npos) << error;
  // An empty picture must be refused with a reason as well, not passed on to the feature search.
  EXPECT_FALSE(build_sheet_features("nothing", Image(), {}, error));
  EXPECT_NE(error.find("\"nothing\""), std::string::npos) << error;
}

TEST(SheetFeatures, StoredFeaturesReadBackOnlyForTheirOwnPicture) {
  const TrainSheet& train = train_sheet();
  ASSERT_TRUE(train.features);
  snowy::testing::TempDir dir;
  const std::string path = dir.path() + "/train.features.yml.gz";
  std::string error;
  ASSERT_TRUE(save_sheet_features(*train.features, path, error)) << error;
  auto back = load_sheet_features(path, train.picture, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->keypoints, train.features->keypoints);
  // The Hamming norm counts differing bits, so 0 means that the descriptors are identical.
  EXPECT_EQ(cv::norm(back->descriptors, train.features->descriptors, cv::NORM_HAMMING), 0);
  EXPECT_EQ(back->model.size(), train.features->model.size());

  Image other = train.picture;
  // Flips the lowest bit of one byte, the green of pixel 3086 (12345 = 4 x 3086 + 1). Size and
  // name stay the same, so only a check that covers the pixels can notice.
  other.pixels[12345] ^= 1;
  EXPECT_FALSE(load_sheet_features(path, other, error));
  EXPECT_NE(error.find("another picture"), std::string::npos) << error;

  const std::string damaged = dir.path() + "/damaged.yml";
  // The header is valid but the list of keypoints never closes. This and the two failures below
  // must come back as false, not as an exception.
  std::ofstream(damaged) << "%YAML:1.0\n---\nversion: 1\nkeypoints: [ 1, 2\n";
  EXPECT_FALSE(load_sheet_features(damaged, train.picture, error));
  EXPECT_FALSE(load_sheet_features(dir.path() + "/missing.yml", train.picture, error));
  EXPECT_FALSE(save_sheet_features(*train.features, dir.path() + "/no/such/folder.yml", error));
}

// Points past the picture or a mask of another type would be used as pixel indices unchecked.
TEST(SheetFeatures, StoredFeaturesOffThePictureAreDamaged) {
  const TrainSheet& train = train_sheet();
  ASSERT_TRUE(train.features);
  snowy::testing::TempDir dir;
  const std::string path = dir.path() + "/changed.features.yml";
  const float far = 1e30f, not_a_number = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    // A plain function pointer, which takes only lambdas without captures; the value is therefore
    // passed as an argument, and the mask case ignores it.
    void (*change)(SheetFeatures&, float);
    float value;
  } cases[] = {
      {"a track point far off", [](SheetFeatures& f, float v) { f.track_points[0].x = v; }, far},
      {"a track point not a number", [](SheetFeatures& f, float v) { f.track_points[0].y = v; },
       not_a_number},
      {"a keypoint far off", [](SheetFeatures& f, float v) { f.keypoints[0].y = -v; }, far},
      {"a mask of floats",
       [](SheetFeatures& f, float) { f.check_mask.convertTo(f.check_mask, CV_32F); }, 0},
  };
  for (const auto& c : cases) {
    // Copying a cv::Mat shares its pixels. The mask case still leaves the train features alone,
    // since convertTo allocates a new buffer when the type changes.
    SheetFeatures changed = *train.features;
    c.change(changed, c.value);
    std::string error;
    // Saving accepts the changed values; it is the reading that has to refuse them.
    ASSERT_TRUE(save_sheet_features(changed, path, error)) << error;
    EXPECT_FALSE(load_sheet_features(path, train.picture, error)) << c.what;
    EXPECT_NE(error.find("damaged"), std::string::npos) << c.what << ": " << error;
  }
}

// OpenCV's reader never returns from a base64 block holding another byte.
TEST(SheetFeatures, AStrayByteInABinaryBlockIsDamagedNotAHang) {
  const TrainSheet& train = train_sheet();
  ASSERT_TRUE(train.features);
  snowy::testing::TempDir dir;
  // Without .gz the file is stored as plain text, so the block can be searched for and altered
  // below.
  const std::string path = dir.path() + "/stray.features.yml";
  std::string error;
  ASSERT_TRUE(save_sheet_features(*train.features, path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The marker is 11 characters long: block + 10 is its line end, and a search from block + 11
  // skips the indentation to the first character of the data.
  const size_t block = text.find("!!binary |\n");
  ASSERT_NE(block, std::string::npos);
  // A stray byte within the block, or in place of the line end that opens it.
  for (size_t at : {text.find_first_not_of(' ', block + 11), block + 10}) {
    // Starts from the intact text again, so that one byte alone is wrong.
    std::string changed = text;
    // 0xA3 is outside ASCII and so in no base64 alphabet. It replaces a byte, leaving the length
    // as it was.
    changed[at] = '\xA3';
    std::ofstream(path, std::ios::binary) << changed;
    EXPECT_FALSE(load_sheet_features(path, train.picture, error)) << at - block;
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace snowy::ar::test
