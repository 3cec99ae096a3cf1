/*
 * Drives one behaviour on the "Sheet" object through scripted tracking states and checks its
 * events, parent, content and lastState. The fixture's constructor builds the scene and subscribes
 * the counters before the first frame, so no early event is missed. Each test then calls track,
 * which sets the state and runs one frame, so effects can be read as soon as it returns. The
 * counters add up within a test and start afresh in the next, because gtest constructs a new
 * fixture for each.
 */
#include "app/ar_rig/sarf_image_target_behaviour.h"

#include <gtest/gtest.h>

#include "tests/app/ar_rig/sarf_fixture.h"

namespace sarf_test {
namespace {

using snowy::ar::TrackingState;

class Behaviour : public SarfWorld {
 protected:
  Behaviour() {
    load({"train"}, [this](snowy::World& w) {
      target_ = &add_target(w, "Sheet", "train");
      target_->object().local_position = {0.1f, 0.2f, 0.3f};
      target_->FindEvent.add_listener([this] { ++found; });
      target_->FindLost.add_listener([this] { ++lost; });
      target_->RecognitionChanged.add_listener(
          [this](const SARF::Recognition& r) { changes.push_back(r); });
    });
    frame();  // the scene starts
  }
  SARF::SARF_ImageTargetBehaviour& target() { return *target_; }
  snowy::GameObject& content() { return *target_->target; }
  snowy::GameObject* parent() { return target_->object().parent(); }
  // Dereferences the lookup, so "train" must have been reported by track at least once before this
  // is called.
  snowy::GameObject& tracked_object() { return tracking().find("train")->object(); }

  int found = 0, lost = 0;
  std::vector<SARF::Recognition> changes;

 private:
  SARF::SARF_ImageTargetBehaviour* target_ = nullptr;
};

TEST_F(Behaviour, HidesItsContentUntilTheSheetIsFirstFound) {
  EXPECT_FALSE(target().image->enabled());
  EXPECT_FALSE(content().active_self());
  track("train", TrackingState::none);  // bound, still state 0
  EXPECT_EQ(found, 0);
  EXPECT_EQ(parent(), nullptr);

  track("train", TrackingState::tracking);  // 0 straight to 2
  EXPECT_EQ(found, 1);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(parent(), &tracked_object());
  EXPECT_EQ(target().object().local_position, (snowy::Vec3{0.1f, 0.2f, 0.3f}))
      << "local values are kept under the new parent";
  EXPECT_TRUE(content().active_self());
  EXPECT_EQ(target().lastState, 2);
  frame(3);
  EXPECT_EQ(found, 1) << "one event per change";
}

TEST_F(Behaviour, LostAndFoundAgainDoesNotReparent) {
  track("train", TrackingState::tracking);
  target().object().set_parent(nullptr, false);  // moved away: a second re-parent would show
  track("train", TrackingState::limited);
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(target().lastState, 1);
  // Comes from state 1, not 0, so the found event fires but the parent set above stays null.
  track("train", TrackingState::tracking);
  EXPECT_EQ(found, 2);
  EXPECT_EQ(parent(), nullptr);
}

TEST_F(Behaviour, RecognitionChangesComeWithTheFoundAndLostEventsAndSayWhyTheSheetIsNotSeen) {
  track("train", TrackingState::tracking);
  track("train", TrackingState::limited);
  // lastState goes from 1 to 0 in silence, which is why four reports give only three recorded
  // changes.
  track("train", TrackingState::none);  // no event, no change
  track("train", TrackingState::tracking);
  const std::vector<SARF::Recognition> expected = {
      {true, ""}, {false, SARF::kTrackingLimited}, {true, ""}};
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(found, 2);
  EXPECT_EQ(lost, 1);
}

TEST_F(Behaviour, FallingBackToNoneRunsTheFirstFoundStepAgain) {
  track("train", TrackingState::tracking);
  target().object().set_parent(nullptr, false);
  content().set_active(false);
  // Drops straight from 2 to 0, which skips the lost event but arms the re-parenting and showing
  // of the content again.
  track("train", TrackingState::none);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(target().lastState, 0);
  track("train", TrackingState::tracking);
  EXPECT_EQ(found, 2);
  EXPECT_EQ(parent(), &tracked_object());
  EXPECT_TRUE(content().active_self());
}

TEST_F(Behaviour, EnablingOrDisablingCountsTheBehavioursForTheMaximumOfMovingImages) {
  EXPECT_EQ(tracking().max_number_of_moving_images, 1);
  auto& second = add_target(world(), "Second", "bus");  // enabled on creation: counts 2
  EXPECT_EQ(tracking().max_number_of_moving_images, 2);
  // A value no count here would give, so the 2 below proves that disabling counted afresh.
  tracking().max_number_of_moving_images = 9;
  second.set_enabled(false);
  EXPECT_EQ(tracking().max_number_of_moving_images, 2) << "a disabled behaviour is still found";
  second.object().set_active(false);
  second.set_enabled(true);  // inactive object: no hook runs
  EXPECT_EQ(tracking().max_number_of_moving_images, 2);
  // This recount finds only "Sheet": it is disabled but its object is active, while the object of
  // "Second" is inactive. A recount at the previous step would already have given 1.
  target().set_enabled(false);
  EXPECT_EQ(tracking().max_number_of_moving_images, 1);
}

TEST_F(Behaviour, QuittingShowsTheImageAgain) {
  ASSERT_FALSE(target().image->enabled());
  target().on_application_quit();
  EXPECT_TRUE(target().image->enabled());
}

}  // namespace
}  // namespace sarf_test
