// The AR rig opens the camera SDK's device datasets from the persistent-data folder: once
// extracted, their targets are what the tracker knows.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ar/device_dataset.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/services/files.h"
#include "scenes/ar_scene.h"
#include "tests/support/ar_test_world.h"

namespace {

// The two literals are joined at compile time, so the macro has to expand to a string literal.
const std::string kAssets = SNOWY_SOURCE_DIR "/assets";

class ArDatasets : public ar_test::TestWorld {
 protected:
  // No separator is added here or where file names are appended, so the slashes have to come from
  // the path and the constant.
  std::string folder() { return services().paths.data + snowy::ar::kDatasetFolder; }
  // Null means either that the world has no manager or that its library has no image of that name.
  const snowy::ar::ReferenceImage* tracked(const std::string& name) {
    auto* manager = world().find_first<snowy::ar::TrackedImageManager>();
    return manager ? manager->reference_library.find(name) : nullptr;
  }
};

TEST_F(ArDatasets, ExtractedTargetsReplaceThePackagedSheet) {
  // The folder and both files are written before build_ar_rig runs, because the rig picks up the
  // datasets while it is built.
  ASSERT_TRUE(snowy::create_directories(folder()));
  const auto dataset = snowy::ar::encode_dataset(
      "KolorKid", {{"train", 0.297f, snowy::Image(8, 8, {10, 200, 10, 255})}});
  // The write functions return an error text, empty on success.
  ASSERT_EQ(snowy::write_text(folder() + "KolorKid.xml", dataset.xml), "");
  ASSERT_EQ(snowy::write_all(folder() + "KolorKid.dat", dataset.dat), "");
  ArRig rig = build_ar_rig(world(), kAssets);
  ASSERT_TRUE(rig.ok()) << rig.sheet.error;
  const snowy::ar::ReferenceImage* train = tracked("train");
  ASSERT_NE(train, nullptr);
  // The packaged sheet has a target called "train" too, so the name proves nothing; the width and
  // the 8-pixel picture show which one was loaded.
  EXPECT_FLOAT_EQ(train->width, 0.297f);
  EXPECT_EQ(train->picture->width(), 8);
}

TEST_F(ArDatasets, WithoutDatasetsThePackagedSheetServes) {
  ArRig rig = build_ar_rig(world(), kAssets);
  ASSERT_NE(tracked("train"), nullptr);
  EXPECT_FLOAT_EQ(tracked("train")->width, rig.sheet.description.width_m);
}

TEST_F(ArDatasets, ABrokenDatasetIsLoggedAndSkipped) {
  ASSERT_TRUE(snowy::create_directories(folder()));
  // The XML breaks off inside its first tag, and no .dat file is written.
  ASSERT_EQ(snowy::write_text(folder() + "KolorKid.xml", "<SnowyCamDataset"), "");
  ArRig rig = build_ar_rig(world(), kAssets);
  ASSERT_NE(tracked("train"), nullptr);
  EXPECT_FLOAT_EQ(tracked("train")->width, rig.sheet.description.width_m);
  bool logged = false;
  // rfind with position 0 can match only at the start, so this tests for a prefix; |= keeps an
  // earlier hit.
  for (const auto& line : log().lines()) logged |= line.text.rfind("AR datasets: ", 0) == 0;
  EXPECT_TRUE(logged);
}

}  // namespace
