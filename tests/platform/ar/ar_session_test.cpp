#include "platform/ar/ar_session.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/ar/ar_fixture.h"

namespace snowy::ar::test {
namespace {

// Stands in for a detector: it "sees" the sheet in any frame it is handed, and notes the frames.
class SeeingProvider : public ImageTrackingProvider {
 public:
  std::span<const ImageObservation> observations() const override { return seen_; }
  void process_frame(const CameraImage& frame) override {
    versions.push_back(frame.version);
    seen_ = {{"sheet", TrackingState::tracking, default_sheet_pose(), {}}};
  }
  std::vector<uint64_t> versions;

 private:
  std::vector<ImageObservation> seen_;
};

using ArSessionTest = ArWorld;

TEST_F(ArSessionTest, HandsEachFrameToTheProviderBeforeTheManagersRead) {
  auto seeing = std::make_shared<SeeingProvider>();
  install_ar_session(world(), seeing, ArSession::find(world())->frame_source);
  std::vector<size_t> added;
  Connection c = manager().tracked_images_changed.connect(
      [&](const TrackedImagesChanged& change) { added.push_back(change.added.size()); });
  frame();
  // Seen in the frame it was handed over, so the manager reported it in that same frame.
  ASSERT_EQ(seeing->versions.size(), 1u);
  EXPECT_NE(seeing->versions[0], 0u);
  EXPECT_EQ(added, (std::vector<size_t>{1}));
  frame(2);
  EXPECT_EQ(seeing->versions.size(), 3u) << "once per frame";

  // Nothing reads tracking while no manager runs: no frame is taken or handed over.
  manager().set_enabled(false);
  frame(2);
  EXPECT_EQ(seeing->versions.size(), 3u);
}

TEST_F(ArSessionTest, TheScriptedProviderCountsItsFramesAndReportsWhatTheScriptSays) {
  place(default_sheet_pose());
  frame(3);
  EXPECT_EQ(provider().frames_processed(), 3u);
  EXPECT_EQ(provider().last_frame_version(), synthetic().acquire(world()).version);
  EXPECT_NE(manager().find("sheet"), nullptr);
}

TEST(ArSessionSystem, IsTheWorldsOwnAndGoesWithIt) {
  World world;
  EXPECT_EQ(ArSession::find(world), nullptr);
  ArSession& session = ArSession::of(world);
  EXPECT_EQ(world.system<ArSession>(), &session);
  EXPECT_EQ(&ArSession::of(world), &session);
  World other;
  EXPECT_EQ(ArSession::find(other), nullptr) << "no session is shared between Worlds";
}

}  // namespace
}  // namespace snowy::ar::test
