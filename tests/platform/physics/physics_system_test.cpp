#include "platform/physics/physics_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/world.h"
#include "platform/physics/collider.h"

namespace snowy {
namespace {

using Log = std::vector<std::string>;

// Notes every trigger report its volume gets, with the other collider's object name.
struct Recorder : Component, TriggerListener {
  explicit Recorder(Log* l) : log(l) {}
  Log* log;
  void note(const char* what, Collider* other) {
    log->push_back(std::string(what) + " " + (other ? other->object().name() : "script"));
  }
  void on_trigger_enter(Collider* other) override { note("enter", other); }
  void on_trigger_stay(Collider* other) override { note("stay", other); }
  void on_trigger_exit(Collider* other) override { note("exit", other); }
};

constexpr double kStep = 0.02;  // one fixed step a frame

struct PhysicsTest : ::testing::Test {
  Log log;
  World world;
  PhysicsSystem& physics = install_physics_system(world);
  GameObject& volume = world.create("水下");
  GameObject& camera = world.create("摄像头1");
  SphereCollider& probe = camera.add<SphereCollider>();

  PhysicsTest() {
    auto& box = volume.add<BoxCollider>();
    box.is_trigger = true;
    box.size = {2, 2, 2};
    volume.add<Recorder>(&log);
    probe.radius = 0.25f;
    camera.local_position = {5, 0, 0};
  }
  Log step_at(Vec3 position) {
    camera.local_position = position;
    world.step(kStep);
    return std::exchange(log, {});
  }
};

TEST_F(PhysicsTest, ReportsEnterStayAndExitOncePerFixedStep) {
  EXPECT_EQ(step_at({5, 0, 0}), Log{});
  EXPECT_EQ(step_at({1.2f, 0, 0}), Log{"enter 摄像头1"});  // the sphere reaches into the box
  EXPECT_EQ(step_at({0, 0, 0}), Log{"stay 摄像头1"});
  EXPECT_EQ(step_at({0, 0.5f, 0}), Log{"stay 摄像头1"});
  EXPECT_EQ(step_at({0, 1.3f, 0}), Log{"exit 摄像头1"});
  EXPECT_EQ(step_at({0, 5, 0}), Log{});
  EXPECT_EQ(physics.contact_count(), 0u);

  // Two frames in one fixed step's time report once; a long frame runs several steps.
  camera.local_position = {0, 0, 0};
  world.step(kStep / 2);
  world.step(kStep / 2);
  EXPECT_EQ(std::exchange(log, {}), Log{"enter 摄像头1"});
  world.step(kStep * 3);
  EXPECT_EQ(std::exchange(log, {}), (Log{"stay 摄像头1", "stay 摄像头1", "stay 摄像头1"}));
}

TEST_F(PhysicsTest, AColliderThatStopsCountingLeaves) {
  step_at({0, 0, 0});
  camera.set_active(false);  // a ride camera switched off while inside
  EXPECT_EQ(step_at({0, 0, 0}), Log{"exit 摄像头1"});
  camera.set_active(true);
  EXPECT_EQ(step_at({0, 0, 0}), Log{"enter 摄像头1"});
  probe.set_enabled(false);
  EXPECT_EQ(step_at({0, 0, 0}), Log{"exit 摄像头1"});
  probe.set_enabled(true);
  step_at({0, 0, 0});
  world.destroy(camera);  // gone from the physics at once, destroyed at the end of the frame
  world.step(kStep);
  EXPECT_EQ(std::exchange(log, {}), Log{"exit 摄像头1"});
  world.step(kStep);
  EXPECT_EQ(log, Log{});
}

TEST_F(PhysicsTest, ShapesFollowTheirObjectsPose) {
  // A long thin box turned by 45 degrees: its end reaches a point that the unturned box misses.
  volume.local_scale = {4, 0.2f, 0.2f};
  volume.set_local_euler_angles({0, 0, 45});
  probe.radius = 0.1f;
  EXPECT_EQ(step_at({2.5f, 2.5f, 0}), Log{"enter 摄像头1"});
  volume.set_local_euler_angles({0, 0, 0});
  EXPECT_EQ(step_at({2.5f, 2.5f, 0}), Log{"exit 摄像头1"});

  // Box against box: a small box cube rotated about y touches only with its corner.
  GameObject& cube = world.create("摄像头2");
  BoxCollider& small = cube.add<BoxCollider>();
  small.size = {1, 1, 1};
  volume.local_scale = {1, 1, 1};
  cube.set_local_euler_angles({0, 45, 0});
  camera.local_position = {50, 0, 0};
  cube.local_position = {1.6f, 0, 0};  // corner at 1 + 0.707 > 1.6: overlapping
  world.step(kStep);
  EXPECT_EQ(std::exchange(log, {}), Log{"enter 摄像头2"});
  cube.set_local_euler_angles({0, 0, 0});  // face at 1.1: apart
  world.step(kStep);
  EXPECT_EQ(std::exchange(log, {}), Log{"exit 摄像头2"});
}

TEST_F(PhysicsTest, ScriptedReportsArriveInTheNextFixedStep) {
  physics.report(volume, TriggerEventKind::enter);
  physics.report(volume, TriggerEventKind::stay);
  EXPECT_EQ(log, Log{});
  world.step(kStep);
  EXPECT_EQ(std::exchange(log, {}), (Log{"enter script", "stay script"}));
  physics.report(volume, TriggerEventKind::exit);
  volume.get<Recorder>()->set_enabled(false);  // a disabled listener hears nothing
  world.step(kStep);
  EXPECT_EQ(log, Log{});
}

TEST_F(PhysicsTest, OnlyOtherObjectsPlainCollidersPassThroughAVolume) {
  volume.add<SphereCollider>().radius = 3;  // on the volume's own object
  GameObject& other = world.create("plain");
  other.add<SphereCollider>().radius = 0.1f;
  other.add<Recorder>(&log);                       // not a trigger: hears nothing
  GameObject& next_volume = world.create("出水");  // a volume touching the first one
  auto& box = next_volume.add<BoxCollider>();
  box.is_trigger = true;
  next_volume.add<Recorder>(&log);
  // 水下 sees the camera and the plain collider; 出水 sees those and 水下's own sphere, but not
  // the other volume's box.
  EXPECT_EQ(step_at({0, 0, 0}),
            (Log{"enter 摄像头1", "enter plain", "enter 水下", "enter 摄像头1", "enter plain"}));
}

}  // namespace
}  // namespace snowy
