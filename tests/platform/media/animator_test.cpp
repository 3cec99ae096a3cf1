/*
 * Plays short animation clips on a small object tree and checks the operations their events call
 * and the position their track writes. The fixture starts with the Animator disabled, so each test
 * can set a clip before playback begins. Frames of 1/60 s then advance it, or a test calls
 * advance() directly, while Receiver notes calls made on the same object.
 */
#include <gtest/gtest.h>

#include "media_fixture.h"
#include "platform/core/game_object.h"
#include "platform/media/animator.h"

namespace snowy {
namespace {

using testing::MediaTest;

// Exposes operations that note when they run and with which arguments.
struct Receiver : Component {
  std::vector<std::string>* calls;
  explicit Receiver(std::vector<std::string>* c) : calls(c) {
    expose("Say", [this](const OperationArgs& args) {
      calls->push_back("Say " + (args.empty() ? std::string("-") : args[0]));
    });
    expose("Off", [this] {
      // Notes the call before disabling the Animator that is still in the middle of firing events.
      calls->push_back("Off");
      object().get<Animator>()->set_enabled(false);
    });
  }
};

struct AnimatorTest : MediaTest {
  std::vector<std::string> calls;
  GameObject& model = world.create("model");
  // The inner create makes body under model, then wheel goes under body, which gives the path
  // body/wheel that the clip's track names.
  GameObject& wheel = world.create("wheel", &world.create("body", &model));
  // Member order matters: this initializer uses calls and model, so both must be declared above
  // it.
  Animator& animator = [this]() -> Animator& {
    model.add<Receiver>(&calls);
    auto& a = model.add<Animator>();
    a.set_enabled(false);
    return a;
  }();

  static std::shared_ptr<AnimationClip> clip(bool loop) {
    auto c = std::make_shared<AnimationClip>();
    c->length = 1;
    c->loop = loop;
    c->tracks.push_back(
        {"body/wheel", AnimatedProperty::local_position, {{0, {0, 0, 0}}, {1, {2, 0, 0}}}});
    // Deliberately out of time order, so the expected order can't come from the list itself.
    c->events = {{0.5f, "Say", {"half"}}, {0, "Say", {"start"}}, {1, "Say", {"end"}}};
    return c;
  }
};

TEST_F(AnimatorTest, EventsCallOperationsInTimeOrderAndKeysMoveTheTrack) {
  animator.clip = clip(false);
  frame(5);
  EXPECT_TRUE(calls.empty());  // disabled: nothing plays
  animator.set_enabled(true);
  frame(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"Say start"}));
  frame(30);  // 31/60 s
  EXPECT_EQ(calls.back(), "Say half");
  // The x key runs from 0 to 2 over one second, so 31 frames give 2 * 31 / 60, about 1.033.
  EXPECT_NEAR(wheel.local_position.x, 2 * 31 / 60.0, 1e-4);
  frame(60);
  EXPECT_EQ(calls, (std::vector<std::string>{"Say start", "Say half", "Say end"}));
  EXPECT_NEAR(wheel.local_position.x, 2, 1e-6);  // holds its last pose
}

TEST_F(AnimatorTest, EnablingAgainStartsTheClipFromItsBeginning) {
  animator.clip = clip(false);
  animator.set_enabled(true);
  frame(40);
  animator.set_enabled(false);
  animator.set_enabled(true);
  EXPECT_DOUBLE_EQ(animator.time(), 0);
  calls.clear();
  frame(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"Say start"}));
}

TEST_F(AnimatorTest, LoopingClipFiresItsEventsEveryRound) {
  animator.clip = clip(true);
  animator.set_enabled(true);
  frame(150);  // 2.5 rounds
  // "Say end" is absent: its time equals the clip's length, and in a looping clip that moment
  // starts the next round. A clip that doesn't loop does fire it.
  EXPECT_EQ(calls, (std::vector<std::string>{"Say start", "Say half", "Say start", "Say half",
                                             "Say start", "Say half"}));
  EXPECT_NEAR(animator.time(), 0.5, 1e-6);
}

TEST_F(AnimatorTest, EventThatSwitchesTheAnimatorOffEndsTheStep) {
  auto c = clip(false);
  c->events = {{0.1f, "Off", {}}, {0.2f, "Say", {"late"}}};
  animator.clip = c;
  animator.set_enabled(true);
  // Both event times, 0.1 and 0.2, lie within this step, so the enabled state has to be checked
  // between events.
  animator.advance(0.5);  // one long step passes both events
  EXPECT_EQ(calls, (std::vector<std::string>{"Off"}));
}

TEST_F(AnimatorTest, EventWithoutAReceiverIsLogged) {
  auto c = clip(false);
  c->events = {{0, "Nobody", {}}};
  animator.clip = c;
  animator.set_enabled(true);
  frame();
  EXPECT_TRUE(log.contains(
      LogLevel::error,
      "Animator on \"model\": no component has the operation \"Nobody\" of the event at 0 s"));
}

}  // namespace
}  // namespace snowy
