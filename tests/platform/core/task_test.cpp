/*
 * Checks when tasks run, resume and end in relation to world steps. Components start coroutines
 * that write to strings kept by the test; the test steps the world by hand and compares what was
 * written. A task runs at once up to its first wait, later slices run inside steps, and it ends
 * for good when its object is destroyed or becomes inactive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/world.h"

namespace snowy {
namespace {

// Records into a shared list when its lifetime ends, to see when a task's locals go.
struct Witness {
  // Not owned. The destructor writes through it, so the list has to outlive the task.
  std::vector<std::string>* log;
  std::string name;
  ~Witness() { log->push_back(name + " gone"); }
};

struct Runner : Component {
  std::vector<std::string>* log = nullptr;

  // Takes name by value, so the coroutine keeps its own copy; a reference to the caller's
  // temporary would dangle after the first wait.
  Task wait_forever(std::string name) {
    Witness w{log, name};
    log->push_back(name + " started");
    for (;;) co_await next_frame();
  }
  Task child(std::string name) {
    log->push_back(name + " child begins");
    co_await seconds(1);
    log->push_back(name + " child ends");
  }
  Task parent() {
    log->push_back("parent before");
    co_await child("c");
    log->push_back("parent after");
  }
  Task timeline() {
    log->push_back(at_frame("t0"));
    co_await next_frame();
    log->push_back(at_frame("next"));
    co_await end_of_frame();
    log->push_back(at_frame("end of"));
    co_await seconds(0.5);
    log->push_back(at_frame("after 0.5s"));
  }
  // "WHEN frame N", N the frame it runs in.
  std::string at_frame(std::string when) {
    when += " frame ";
    return when += std::to_string(world().frame_count());
  }
};

struct TaskTest : ::testing::Test {
  World world;
  std::vector<std::string> log;
  Runner& make_runner(const std::string& name = "runner") {
    Runner& r = world.create(name).add<Runner>();
    // Must be set before a task is started, as the coroutines use log without a null check.
    r.log = &log;
    return r;
  }
};

TEST_F(TaskTest, RunsToItsFirstSuspensionWhenStarted) {
  Runner& r = make_runner();
  r.start_task(r.parent());
  EXPECT_EQ(log, (std::vector<std::string>{"parent before", "c child begins"}));
}

TEST_F(TaskTest, AwaitingAnotherTaskContinuesWhenItEnds) {
  Runner& r = make_runner();
  r.start_task(r.parent());
  // 59 steps of 1/60 s fall just short of the child's one second; the sixtieth completes it, and
  // the parent carries on within that same step.
  for (int i = 0; i < 59; ++i) world.step(1.0 / 60);
  EXPECT_EQ(log.size(), 2u);
  world.step(1.0 / 60);
  EXPECT_EQ(log, (std::vector<std::string>{"parent before", "c child begins", "c child ends",
                                           "parent after"}));
  EXPECT_EQ(r.object().running_task_count(), 0u);
}

TEST_F(TaskTest, WaitsResumeInTheirFrames) {
  Runner& r = make_runner();
  r.start_task(r.timeline());
  for (int i = 0; i < 40; ++i) world.step(1.0 / 60);
  // Started before any step, so t0 is frame 0. The end of the frame belongs to the frame already
  // running, 1, and 0.5 s is 30 more steps, which gives 31.
  EXPECT_EQ(log, (std::vector<std::string>{"t0 frame 0", "next frame 1", "end of frame 1",
                                           "after 0.5s frame 31"}));
}

TEST_F(TaskTest, LocalsAreDestroyedWhenItsObjectGoes) {
  Runner& r = make_runner();
  r.start_task(r.wait_forever("a"));
  world.step(1.0 / 60);
  world.destroy(r.object());
  EXPECT_EQ(log, (std::vector<std::string>{"a started"}));  // destroy is deferred
  world.step(1.0 / 60);
  EXPECT_EQ(log, (std::vector<std::string>{"a started", "a gone"}));
}

TEST_F(TaskTest, EndsWhenItsObjectBecomesInactive) {
  Runner& r = make_runner();
  r.start_task(r.wait_forever("a"));
  // Ends the task rather than pausing it, so the Witness goes too, and making the object active
  // again does not bring it back.
  r.object().set_active(false);
  world.step(1.0 / 60);
  EXPECT_EQ(log, (std::vector<std::string>{"a started", "a gone"}));
  EXPECT_EQ(r.object().running_task_count(), 0u);
  r.object().set_active(true);
  world.step(1.0 / 60);
  EXPECT_EQ(log.size(), 2u);  // not restarted
}

// Lives in the test, outside the component, so it can still arrive after the component is gone.
struct FakeReply {
  bool arrived = false;
  std::string body;
};

struct Fetcher : Component {
  FakeReply* reply = nullptr;
  std::string* result = nullptr;
  Task fetch() {
    // The predicate captures this copy of the pointer and not the component, so polling touches
    // only the reply.
    FakeReply* r = reply;
    co_await until([r] { return r->arrived; });
    *result = r->body;
  }
};

TEST_F(TaskTest, AReplyForADestroyedTaskIsDropped) {
  FakeReply reply;
  std::string result = "untouched";
  Fetcher& f = world.create("fetcher").add<Fetcher>();
  f.reply = &reply;
  f.result = &result;
  f.start_task(f.fetch());
  world.step(1.0 / 60);
  world.destroy(f.object());
  world.step(1.0 / 60);
  reply.arrived = true;
  reply.body = "late";
  // If the task were still waiting, this step would see the reply and write "late" to result.
  world.step(1.0 / 60);
  EXPECT_EQ(result, "untouched");
}

TEST_F(TaskTest, AReplyResumesTheTaskInALaterFrame) {
  FakeReply reply;
  std::string result;
  Fetcher& f = world.create("fetcher").add<Fetcher>();
  f.reply = &reply;
  f.result = &result;
  f.start_task(f.fetch());
  // The task is already suspended by now, so the reply is noticed in the step below, not inside
  // start_task.
  reply.arrived = true;
  reply.body = std::string("7");
  world.step(1.0 / 60);
  EXPECT_EQ(result, "7");
}

}  // namespace
}  // namespace snowy
