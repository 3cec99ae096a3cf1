/*
 * Checks that a newly added tracked image is handed to the behaviours whose imageTarget texture
 * bears the reference's name. The build callback stores the behaviours in the test's locals, and
 * track then makes the provider report an image and runs the frame in which the manager reacts.
 * The result is read from myARTrackedImage, which tests false while nothing is bound.
 */
#include "app/ar_rig/sarf_image_target_manager.h"

#include <gtest/gtest.h>

#include "tests/app/ar_rig/sarf_fixture.h"

namespace sarf_test {
namespace {

using snowy::ar::TrackingState;

TEST_F(SarfWorld, ManagerBindsAddedImagesByReferenceName) {
  // Two behaviours share a name and must both bind; the others have an unreferenced name, no
  // texture, and a name differing only in case.
  SARF::SARF_ImageTargetBehaviour *first = nullptr, *twin = nullptr, *other = nullptr,
                                  *unset = nullptr, *cased = nullptr;
  load({"train", "elsewhere"}, [&](snowy::World& w) {
    first = &add_target(w, "Sheet A", "train");
    twin = &add_target(w, "Sheet B", "train");
    other = &add_target(w, "Sheet C", "bus");
    unset = &add_target(w, "Sheet D", "");
    cased = &add_target(w, "Sheet E", "Train");
  });
  auto& manager = *world().find_first<SARF::SARF_ImageTargetManager>();
  EXPECT_EQ(manager.ImgTrackedManager.get(), &tracking());

  track("elsewhere", TrackingState::tracking);  // matches no imageTarget
  for (auto* b : {first, twin, other, unset, cased}) EXPECT_FALSE(b->myARTrackedImage);

  // Even state none adds the image, so binding does not wait for the sheet to be seen.
  track("train", TrackingState::none);
  snowy::ar::TrackedImage* image = tracking().find("train");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(first->myARTrackedImage.get(), image);
  EXPECT_EQ(twin->myARTrackedImage.get(), image);
  for (auto* b : {other, unset, cased}) EXPECT_FALSE(b->myARTrackedImage);

  // Updates are ignored; a later added image of the same name rebinds.
  track("train", TrackingState::limited);
  EXPECT_EQ(first->myARTrackedImage.get(), image);
  const snowy::Ref<snowy::ar::TrackedImage> old = image;
  provider().remove("train");
  // Lets the removal take effect before the name is reported again, so the next report adds a new
  // image.
  frame();
  track("train", TrackingState::none);
  snowy::ar::TrackedImage* again = tracking().find("train");
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(old) << "the removed image is gone";
  EXPECT_EQ(first->myARTrackedImage.get(), again);
  EXPECT_EQ(twin->myARTrackedImage.get(), again);
}

TEST_F(SarfWorld, DisabledManagerBindsNothing) {
  SARF::SARF_ImageTargetBehaviour* target = nullptr;
  load({"train"}, [&](snowy::World& w) { target = &add_target(w, "Sheet", "train"); });
  // Disabled before the first report, so the one addition goes by unbound.
  world().find_first<SARF::SARF_ImageTargetManager>()->set_enabled(false);
  track("train", TrackingState::tracking);
  EXPECT_FALSE(target->myARTrackedImage);
}

}  // namespace
}  // namespace sarf_test
