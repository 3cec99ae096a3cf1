/*
 * Checks how the manager turns what the provider reports into tracked images, change notifications
 * and poses in the world. A test sets a state or a pose, runs one or more frames, and then reads
 * the recorded notifications or looks an image up by name. Nothing is expected to change before a
 * frame has run, so the order of set, frame and check matters throughout.
 */
#include "platform/ar/tracked_image_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ar/ar_fixture.h"

namespace snowy::ar::test {
namespace {

// What one notification carried, as reference names.
struct Seen {
  std::vector<std::string> added, updated, removed;
  // In the same order as added: entry i is the state code of image i at the moment of the
  // notification.
  std::vector<int> added_states;
};

class TrackedImageManagerTest : public ArWorld {
 protected:
  TrackedImageManagerTest() {
    connection_ = manager().tracked_images_changed.connect([this](const TrackedImagesChanged& c) {
      // Names and codes are copied out during the notification, because a removed image's object
      // is gone from the world once the frame is over.
      Seen s;
      for (TrackedImage* t : c.added) s.added.push_back(t->reference_image_name());
      for (TrackedImage* t : c.added) s.added_states.push_back(t->state_code());
      for (TrackedImage* t : c.updated) s.updated.push_back(t->reference_image_name());
      for (TrackedImage* t : c.removed) s.removed.push_back(t->reference_image_name());
      seen.push_back(s);
    });
  }
  std::vector<Seen> seen;

 private:
  // Declared after seen and so destroyed before it, while the list that the callback writes to
  // still exists.
  Connection connection_;
};

using Names = std::vector<std::string>;

TEST_F(TrackedImageManagerTest, ReportsAddedUpdatedAndRemovedImages) {
  manager().reference_library.add({"other", 0.21f, make_texture(quadrant_sheet(), "other")});
  frame();
  EXPECT_TRUE(seen.empty());  // nothing reported, nothing raised

  provider().set_state("sheet", TrackingState::limited);
  // A name that the library lacks must give neither an image nor an entry in the notification.
  provider().set_state("not in the library", TrackingState::tracking);
  frame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].added, Names{"sheet"});
  // Code 1 stands for limited; the test below gets 2 for tracking.
  EXPECT_EQ(seen[0].added_states, std::vector<int>{1});
  ASSERT_NE(manager().find("sheet"), nullptr);
  EXPECT_EQ(manager().find("sheet")->object().name(), "TrackedImage sheet");
  EXPECT_EQ(manager().find("not in the library"), nullptr);

  frame(3);
  EXPECT_EQ(seen.size(), 1u) << "no change, no notification";

  provider().set_state("sheet", TrackingState::tracking);
  // An image first reported with state none still counts as added. It shares one notification with
  // the update of the other image.
  provider().set_state("other", TrackingState::none);
  frame();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].added, Names{"other"});
  EXPECT_EQ(seen[1].updated, Names{"sheet"});
  EXPECT_EQ(manager().find("sheet")->tracking_state(), TrackingState::tracking);

  provider().remove("sheet");
  frame();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].removed, Names{"sheet"});
  EXPECT_EQ(world().find("TrackedImage sheet"), nullptr);
  // "other" is left: its state is none, but it was not removed.
  EXPECT_EQ(manager().trackables().size(), 1u);
}

TEST_F(TrackedImageManagerTest, ReadsNothingWhileDisabledAndCatchesUpWhenEnabled) {
  manager().set_enabled(false);
  provider().set_state("sheet", TrackingState::tracking);
  frame(2);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(manager().find("sheet"), nullptr);
  manager().set_enabled(true);
  // The state set while disabled is not lost. The first enabled frame reports the sheet as added,
  // with its current state.
  frame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].added, Names{"sheet"});
  EXPECT_EQ(seen[0].added_states, std::vector<int>{2});
}

TEST_F(TrackedImageManagerTest, TrackedImageFollowsThePoseInTheCamerasFrame) {
  // The AR camera stands somewhere in the world, turned: poses are relative to it.
  ar_camera().local_position = {1, 2, 3};
  ar_camera().local_rotation = Quat::euler(10, 30, 0);
  place(sheet_pose({0.05f, -0.02f, 0.5f}, {20, -10, 5}));
  frame();
  TrackedImage* image = manager().find("sheet");
  ASSERT_NE(image, nullptr);
  const Mat4 camera_to_world = ar_camera().local_to_world();
  const Mat4 sheet_to_world = image->object().local_to_world();
  // The pose is relative to the camera, so the camera's matrix goes on the left: sheet to camera
  // first, then camera to world.
  const Mat4 expected = camera_to_world * sheet_pose({0.05f, -0.02f, 0.5f}, {20, -10, 5}).matrix();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(sheet_to_world.m[i], expected.m[i], 1e-4) << i;
  EXPECT_NEAR(image->size().x, 0.21f, 1e-6);
  EXPECT_NEAR(image->size().y, 0.21f * 297 / 210, 1e-6);

  // A new pose moves it (an update); the frontal sheet faces the camera, top edge up.
  ar_camera().local_position = {};
  // With the camera back at the origin and unturned, its frame is the world's, and the pose can be
  // read directly from the object.
  ar_camera().local_rotation = Quat::identity();
  place(sheet_pose({0, 0, 0.3f}));
  frame();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].updated, Names{"sheet"});
  // image is still the pointer from the first frame, since an update moves the existing object.
  // Its y axis is the sheet's normal and its z axis points to the top edge; the camera looks along
  // +z, so a sheet facing it has a normal of z = -1.
  const Vec3 normal = image->object().rotation().rotate({0, 1, 0});
  const Vec3 top = image->object().rotation().rotate({0, 0, 1});
  EXPECT_NEAR(normal.z, -1, 1e-5);
  EXPECT_NEAR(top.y, 1, 1e-5);
  EXPECT_NEAR(image->object().position().z, 0.3f, 1e-6);
}

}  // namespace
}  // namespace snowy::ar::test
