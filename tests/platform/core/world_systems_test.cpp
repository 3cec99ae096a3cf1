/*
 * Checks how systems attached to a World share its frame and its lifetime. Hooks and component
 * callbacks append to one log, whose exact order is then compared with the expected frame. Other
 * tests cover reuse of a system by type, teardown order and the life of a single hook.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/world.h"

namespace snowy {
namespace {

using Log = std::vector<std::string>;

// A system that joins every phase and notes it; made with the World it joins.
struct EveryPhase {
  // Each hook captures the log parameter and its own copy of the name, not this, so it needs
  // nothing from the system object when it runs.
  EveryPhase(World& world, Log* log) : log(log) {
    const std::pair<Phase, const char*> phases[] = {
        {Phase::fixed_step, "fixed"}, {Phase::input, "input"},      {Phase::update, "update"},
        {Phase::tasks, "tasks"},      {Phase::late_update, "late"}, {Phase::render, "render"},
        {Phase::gui, "gui"},          {Phase::end_of_frame, "end"}};
    for (auto [phase, name] : phases)
      hooks.push_back(
          world.on(phase, [log, name = std::string(name)] { log->push_back("system " + name); }));
  }
  Log* log;
  // Holding the connections keeps the hooks joined; a Connection that goes away disconnects its
  // hook.
  std::vector<Connection> hooks;
};

struct Probe : Component {
  explicit Probe(Log* l) : log(l) {}
  Log* log;
  void start() override { log->push_back("start"); }
  void fixed_update() override { log->push_back("fixed_update"); }
  void update() override { log->push_back("update"); }
  void late_update() override { log->push_back("late_update"); }
  void on_gui() override { log->push_back("on_gui"); }
};

TEST(WorldSystems, JoinPhasesAfterTheComponentsHookInFrameOrder) {
  Log log;
  World world;
  world.add_system<EveryPhase>(&log);
  Probe& probe = world.create("p").add<Probe>(&log);
  // The log is passed as a parameter because the coroutine frame keeps its own copy of it. A
  // capture would live in the lambda, which is gone once this statement ends, while the task runs
  // on.
  probe.start_task([](Log* l) -> Task {
    for (;;) {
      co_await next_frame();
      l->push_back("frame task");
      co_await end_of_frame();
      l->push_back("end task");
    }
  }(&log));
  // The probe has not started when the fixed step comes, so only the system logs there;
  // fixed_update first shows in the second frame.
  world.step(0.02);  // one fixed step a frame
  EXPECT_EQ(log, (Log{"system fixed", "system input", "start", "update", "system update",
                      "frame task", "system tasks", "late_update", "system late", "system render",
                      "on_gui", "system gui", "end task", "system end"}));
  log.clear();
  world.step(0.02);
  EXPECT_EQ(log, (Log{"fixed_update", "system fixed", "system input", "update", "system update",
                      "frame task", "system tasks", "late_update", "system late", "system render",
                      "on_gui", "system gui", "end task", "system end"}));
}

// Teardown runs objects first, then systems in reverse order of adding: Leaver still finds
// Watcher, and Watcher, added after Counter, still finds Counter.
TEST(WorldSystems, OnePerTypeOwnedUntilAfterTheLastObject) {
  struct Counter {
    int value = 0;
  };
  struct Watcher {  // notes when it goes, and whether the counter made before it is still there
    Watcher(World& w, Log* l) : world(w), log(l) {}
    ~Watcher() {
      log->push_back(world.system<Counter>() ? "watcher goes, counter still there"
                                             : "watcher goes alone");
    }
    World& world;
    Log* log;
  };
  struct Leaver : Component {
    explicit Leaver(Log* l) : log(l) {}
    Log* log;
    void on_destroy() override {
      log->push_back(world().system<Watcher>() ? "object goes, systems still there"
                                               : "object goes late");
    }
  };
  // Declared outside the block so that it outlives the World, whose destruction writes the lines
  // compared below.
  Log log;
  {
    World world;
    EXPECT_EQ(world.system<Counter>(), nullptr);
    Counter& counter = world.add_system<Counter>();
    counter.value = 5;
    EXPECT_EQ(&world.add_system<Counter>(), &counter) << "a second add gives the same system";
    EXPECT_EQ(world.system<Counter>()->value, 5);
    world.add_system<Watcher>(&log);
    world.create("o").add<Leaver>(&log);
  }
  EXPECT_EQ(log, (Log{"object goes, systems still there", "watcher goes, counter still there"}));
}

TEST(WorldSystems, AHookRunsUntilItsConnectionGoes) {
  World world;
  int runs = 0;
  Connection hook = world.on(Phase::update, [&] { ++runs; });
  world.step(0.1);
  // The second step would make runs 2 if the hook were still joined.
  hook.disconnect();
  world.step(0.1);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace snowy
