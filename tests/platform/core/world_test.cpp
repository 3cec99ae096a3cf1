/*
 * Drives a World one step at a time and checks what its objects do and in what order, then checks
 * Event by itself. Components hold a pointer to the fixture's log and append a line when a hook or
 * exposed operation runs, so order is asserted by comparing that log with the expected entries.
 * Time passes only through step(seconds), which makes the timing repeatable. A test usually sets
 * up objects, steps, and empties the log before the next stage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/world.h"

namespace snowy {
namespace {

using Log = std::vector<std::string>;

// Records every hook it sees, prefixed with its object's name.
struct Probe : Component {
  explicit Probe(Log* l) : log(l) {}
  Log* log;
  // The name is read while the hook runs, so the object must still be intact during on_destroy.
  void note(const std::string& what) { log->push_back(object().name() + " " + what); }

  void awake() override { note("awake"); }
  void on_enable() override { note("enable"); }
  void start() override { note("start"); }
  void update() override { note("update"); }
  void late_update() override { note("late"); }
  void on_gui() override { note("gui"); }
  void on_disable() override { note("disable"); }
  void on_destroy() override { note("destroy"); }
};

// Exposes named operations that note when they run.
struct Caller : Component {
  explicit Caller(Log* l) : log(l) {}
  Log* log;
  void awake() override {
    // name is captured by value. It points to a string literal, so it stays valid after the loop
    // ends.
    for (const char* name : {"a", "b", "c"})
      expose(name, [this, name] { log->push_back(std::string("call ") + name); });
  }
};

struct WorldTest : ::testing::Test {
  Log log;  // before the world: the world's objects write into it while it shuts down
  World world;

  template <class T>
  T& make(const std::string& name) {
    return world.create(name).add<T>(&log);
  }
  // Hands over the entries and leaves the log empty, so the next check sees only what happened
  // since.
  Log take() { return std::exchange(log, {}); }
};

TEST_F(WorldTest, AFrameRunsItsPhasesInOrder) {
  Probe& p = make<Probe>("p");
  // The log goes in as a parameter, not a capture: a coroutine copies its parameters into its own
  // frame, while captures would die with this temporary lambda before the task resumes.
  p.start_task([](Log* l) -> Task {
    co_await end_of_frame();
    l->push_back("end-of-frame task");
  }(&log));
  p.object().schedule("nothing", 0);  // an unknown operation is a no-op, not a crash
  // Both hooks have run inside add, before any step; start waits for the first frame.
  EXPECT_EQ(take(), (Log{"p awake", "p enable"}));
  world.step(0.1);
  EXPECT_EQ(take(), (Log{"p start", "p update", "p late", "p gui", "end-of-frame task"}));
  world.step(0.1);
  EXPECT_EQ(take(), (Log{"p update", "p late", "p gui"}));
}

TEST_F(WorldTest, DestroyIsDeferredToTheEndOfTheFrameAndEmptiesRefs) {
  Probe& victim = make<Probe>("victim");
  Ref<GameObject> ref(victim.object());
  Ref<Probe> component_ref(victim);
  struct Killer : Component {
    explicit Killer(Log* l) : log(l) {}
    Log* log;
    Ref<GameObject> target;
    void update() override {
      world().destroy(*target);
      log->push_back("killer after destroy, target " +
                     std::string(target ? "still there" : "gone"));
    }
  };
  Killer& k = make<Killer>("killer");
  k.target = ref;
  // One step only: a second update would dereference a target that has been emptied by then.
  world.step(0.1);
  Log got = take();
  EXPECT_NE(std::find(got.begin(), got.end(), "killer after destroy, target still there"),
            got.end());
  // The victim still gets its own hooks this frame; its destroy comes after them as the last
  // entry.
  EXPECT_EQ(got.back(), "victim destroy");
  EXPECT_FALSE(ref);
  EXPECT_FALSE(component_ref);
  EXPECT_EQ(world.find("victim"), nullptr);
}

TEST_F(WorldTest, ALoadAskedForInAHandlerHappensAfterTheHandlerAndTheFrame) {
  world.register_scene(0, "First", [this](World& w) {
    w.create("first").add<Probe>(&log);
    struct Loader : Component {
      explicit Loader(Log* l) : log(l) {}
      Log* log;
      void update() override {
        world().load_scene("Second");
        log->push_back("handler goes on after asking");
      }
    };
    w.create("loader").add<Loader>(&log);
  });
  world.register_scene(1, "Second", [this](World& w) { w.create("second").add<Probe>(&log); });
  ASSERT_TRUE(world.load_scene_now(0));
  // Drops the awake and enable entries that building the first scene logged.
  take();
  world.step(0.1);
  Log got = take();
  auto at = [&](const std::string& s) {
    // Position of the first match; an absent entry gives got.size().
    return std::find(got.begin(), got.end(), s) - got.begin();
  };
  EXPECT_LT(at("handler goes on after asking"), at("first late"));
  EXPECT_LT(at("first gui"), at("first destroy"));
  EXPECT_LT(at("first destroy"), at("second awake"));
  EXPECT_EQ(world.active_scene_name(), "Second");
  EXPECT_EQ(world.active_scene_index(), 1);
  EXPECT_EQ(world.find("first"), nullptr);
  EXPECT_FALSE(world.load_scene("Nowhere"));
}

TEST_F(WorldTest, AHeldLoadWaitsWithTheSceneStillRunningAndHappensOnceReleased) {
  for (int i = 0; i < 3; ++i) {
    const std::string name(1, char('A' + i));
    world.register_scene(i, name, [name](World& w) { w.create("in " + name); });
  }
  bool files_here = false;
  std::vector<std::string> asked;
  // Returning true holds the load. The lambda refers to locals that the fixture's world outlives,
  // and it is replaced by an empty function before they go.
  world.hold_scene_loads([&](const std::string& scene) {
    asked.push_back(scene);
    return scene != "A" && !files_here;
  });
  ASSERT_TRUE(world.load_scene_now(0));  // at once: never held
  make<Probe>("probe");
  world.load_scene("B");
  world.step(0.1);
  world.step(0.1);
  EXPECT_EQ(world.active_scene_name(), "A");
  EXPECT_NE(world.find("probe"), nullptr);  // the running scene goes on meanwhile
  // One question per frame while B is pending, and none for A, which was loaded at once.
  EXPECT_EQ(asked, (std::vector<std::string>{"B", "B"}));
  world.load_scene("C");  // the last request wins, held as well
  world.step(0.1);
  EXPECT_EQ(world.active_scene_name(), "A");
  files_here = true;
  world.step(0.1);
  EXPECT_EQ(world.active_scene_name(), "C");
  EXPECT_NE(world.find("in C"), nullptr);
  asked.clear();
  world.step(0.1);
  EXPECT_TRUE(asked.empty());  // nothing pending, nothing asked
  world.hold_scene_loads({});
  world.load_scene("B");
  world.step(0.1);
  EXPECT_EQ(world.active_scene_name(), "B");
}

TEST_F(WorldTest, ObjectsKeptAcrossLoadsSurviveAndOthersGo) {
  world.register_scene(0, "A", [](World& w) {
    w.create("kept").keep_across_loads();
    w.create("plain");
  });
  world.register_scene(1, "B", [](World& w) { w.create("b"); });
  world.load_scene_now(0);
  // Loading B clears out what A's builder made, except the object marked to be kept.
  world.load_scene_now(1);
  EXPECT_NE(world.find("kept"), nullptr);
  EXPECT_EQ(world.find("plain"), nullptr);
  EXPECT_NE(world.find("b"), nullptr);
}

TEST_F(WorldTest, ScheduledCallsFireInTimeOrderAndDieWithTheirObject) {
  Caller& c = make<Caller>("caller");
  Caller& doomed = make<Caller>("doomed");
  c.object().schedule("b", 0.25);
  c.object().schedule("a", 0.1);
  c.object().schedule("c", 0.25);  // same time as b: in the order they were asked for
  // Due at 0.05, but its object goes at the end of the first frame, at 0.01, so this call never
  // logs.
  doomed.object().schedule("a", 0.05);
  world.destroy(doomed.object());
  world.step(0.01);  // the destroy takes effect at the end of this frame
  // Brings the clock to 0.31, past the last call at 0.25.
  for (int i = 0; i < 30; ++i) world.step(0.01);
  EXPECT_EQ(log, (Log{"call a", "call b", "call c"}));
}

TEST_F(WorldTest, ScheduledCallsWaitForTheirTime) {
  Caller& c = make<Caller>("caller");
  c.object().schedule("a", 0.5);
  // Reaches 0.4, short of the 0.5 asked for. The two steps further down reach 0.6, so the result
  // doesn't hang on a call firing at exactly 0.5, and the single entry shows it fires once.
  for (int i = 0; i < 4; ++i) world.step(0.1);
  EXPECT_TRUE(log.empty());
  world.step(0.1);
  world.step(0.1);
  EXPECT_EQ(log, (Log{"call a"}));
}

TEST_F(WorldTest, DeactivatingAnObjectDisablesItsComponentsAndEndsItsTasks) {
  Probe& p = make<Probe>("p");
  p.start_task([](Log* l) -> Task {
    co_await seconds(1);
    l->push_back("never");
  }(&log));
  world.step(0.1);
  take();
  p.object().set_active(false);
  // The tasks end inside set_active itself, with no step needed.
  EXPECT_EQ(p.object().running_task_count(), 0u);
  // Two seconds, well past the task's one-second wait, so a surviving task would have logged by
  // now.
  for (int i = 0; i < 20; ++i) world.step(0.1);
  EXPECT_EQ(take(), (Log{"p disable"}));
}

TEST_F(WorldTest, TransformsComposeThroughParents) {
  GameObject& parent = world.create("parent");
  GameObject& child = world.create("child", &parent);
  parent.local_position = {1, 2, 3};
  parent.local_scale = {2, 2, 2};
  parent.set_local_euler_angles({0, 90, 0});
  child.local_position = {1, 0, 0};
  // Scale, then rotation, then translation: (1,0,0) doubles to (2,0,0), turns to (0,0,-2), and
  // adding (1,2,3) gives (1,2,1).
  Vec3 p = child.position();
  EXPECT_NEAR(p.x, 1, 1e-5);
  EXPECT_NEAR(p.y, 2, 1e-5);
  EXPECT_NEAR(p.z, 1, 1e-5);  // +x turned 90 degrees about y points to -z
  EXPECT_NEAR(child.lossy_scale().x, 2, 1e-5);
  EXPECT_EQ(parent.find_path("child"), &child);
  // Passing true keeps the world position. Otherwise the local (1,0,0) would become the position,
  // with z at 0.
  child.set_parent(nullptr, true);
  EXPECT_NEAR(child.position().z, 1, 1e-5);
}

TEST(Event, ListenersRunInOrderAndAConnectionDisconnectsWhenItGoes) {
  Event<int> event;
  Log log;
  Connection first = event.connect([&](int v) { log.push_back("first " + std::to_string(v)); });
  {
    Connection second = event.connect([&](int v) { log.push_back("second " + std::to_string(v)); });
    event.invoke(1);
  }
  // The inner scope's end destroyed second and so disconnected it; only first hears this.
  event.invoke(2);
  first.disconnect();
  event.invoke(3);
  EXPECT_EQ(log, (Log{"first 1", "second 1", "first 2"}));
}

TEST(Event, AListenerMayDisconnectAnotherDuringTheCall) {
  Event<> event;
  Log log;
  // Declared ahead of first, whose listener captures it by reference, and assigned its real
  // connection below.
  Connection later;
  Connection first = event.connect([&] {
    log.push_back("first");
    later.disconnect();
  });
  later = event.connect([&] { log.push_back("later"); });
  // later is connected when the call begins, yet is skipped because first disconnects it before
  // its turn.
  event.invoke();
  EXPECT_EQ(log, (Log{"first"}));
}

}  // namespace
}  // namespace snowy
