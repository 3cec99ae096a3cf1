// What hooks, tasks and handlers may do to the World while it walks its objects: destroy and
// load are deferred, immediate loads and quits are refused with a diagnostic, and nothing is
// freed under the code that asked.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/world.h"

namespace snowy {
namespace {

using Log = std::vector<std::string>;

// Looks only for the word "refused" in the messages, so their other wording may change freely. An
// empty list gives false.
bool has_refusal(const Log& diagnostics) {
  for (const std::string& d : diagnostics)
    if (d.find("refused") != std::string::npos) return true;
  return false;
}

struct LifetimeTest : ::testing::Test {
  // Declared before world, so it is destroyed after it, and the handler can still append while the
  // world is being torn down.
  Log diagnostics;
  World world;
  LifetimeTest() {
    world.diagnostics = [this](const std::string& m) { diagnostics.push_back(m); };
    // Registered but not loaded, so active_scene_index() stays -1 until a load goes through.
    world.register_scene(1, "next", [](World& w) { w.create("fresh"); });
  }
};

// --- The two cases that used to free memory still in use ------------------------------------

// The first slice of a task runs inside start_task; a quit there used to free the running
// coroutine frame and the component it belongs to.
TEST_F(LifetimeTest, QuitInATasksFirstSliceIsRefusedAndTheTaskCarriesOn) {
  struct Quitter : Component {
    std::string after;
    Task run() {
      world().quit();
      after = "carried on";  // a freed frame or component would be caught here
      co_await next_frame();
      after += ", resumed";
    }
  };
  Quitter& q = world.create("q").add<Quitter>();
  // The task runs up to its first co_await inside this call, so the quit arrives while the
  // coroutine and its component are in use, although no frame is running.
  q.start_task(q.run());
  EXPECT_EQ(q.after, "carried on");
  EXPECT_TRUE(has_refusal(diagnostics));
  world.step(0.1);
  EXPECT_EQ(q.after, "carried on, resumed");
  world.quit();  // between frames it goes through
  EXPECT_TRUE(world.objects().empty());
}

// A quit (or an immediate load) in a per-frame hook used to free the objects the frame was
// walking, the caller's own object among them.
TEST_F(LifetimeTest, QuitAndLoadAtOnceInAHookAreRefusedTheFrameGoesOn) {
  struct Hasty : Component {
    int updates = 0;
    void update() override {
      ++updates;
      world().quit();
      world().load_scene_now("next");
    }
  };
  Hasty& a = world.create("a").add<Hasty>();
  Hasty& b = world.create("b").add<Hasty>();
  world.step(0.1);
  EXPECT_EQ(a.updates + b.updates, 2) << "both objects still updated";
  // Two components each ask for a quit and an immediate load, and each request is reported: 2 * 2
  // = 4.
  EXPECT_EQ(diagnostics.size(), 4u);
  EXPECT_TRUE(has_refusal(diagnostics));
  EXPECT_EQ(world.active_scene_index(), -1);
}

// --- Every hook, every act ------------------------------------------------------------------

enum class Hook {
  // Keep end_of_frame_slice last: the big test loops from 0 up to it, and a hook placed after it
  // would not be tried.
  awake,
  on_enable,
  start,
  update,
  late_update,
  fixed_update,
  on_gui,
  on_disable,
  on_destroy,
  focus,
  quit_notice,
  scheduled_call,
  first_slice_in_frame,
  first_slice_between_frames,
  later_slice,
  end_of_frame_slice
};
// create has to stay last, since it is the upper bound of the inner loop.
enum class Act { destroy_self, destroy_other, load, load_now, quit, stop_all_tasks, create };

// Indexed by the enum's value, so the strings must stand in the same order as the enumerators, one
// for each.
const char* name(Hook h) {
  const char* names[] = {"awake",
                         "on_enable",
                         "start",
                         "update",
                         "late_update",
                         "fixed_update",
                         "on_gui",
                         "on_disable",
                         "on_destroy",
                         "focus",
                         "quit_notice",
                         "scheduled_call",
                         "first_slice_in_frame",
                         "first_slice_between_frames",
                         "later_slice",
                         "end_of_frame_slice"};
  return names[static_cast<int>(h)];
}
const char* name(Act a) {
  const char* names[] = {"destroy_self", "destroy_other",  "load",  "load_now",
                         "quit",         "stop_all_tasks", "create"};
  return names[static_cast<int>(a)];
}

// Does `act` once, in `hook`, then notes whether the other object was still there and writes
// to itself (a freed component would be caught by the sanitizers).
struct Doer : Component {
  Doer(Hook h, Act a, GameObject& o, Log* l) : hook(h), act(a), other(o), log(l) {
    // Gives the call a name, so that start() can schedule it with invoke("op", 0) and reach the
    // scheduled_call hook.
    expose("op", [this] { maybe(Hook::scheduled_call); });
  }
  Hook hook;
  Act act;
  // A Ref turns false once its object is gone, which is how maybe() can tell whether the act
  // removed the other object at once.
  Ref<GameObject> other;
  Log* log;
  bool done = false;

  void maybe(Hook h) {
    if (h != hook || done) return;
    // Set before the act runs, so that if the act triggers the same hook again, the nested call
    // returns at the check above.
    done = true;
    perform();
    // Reads other and log from the component right after the act, so both must still be in valid
    // memory. The list itself belongs to the test and outlasts the component.
    log->push_back(other ? "other still there" : "other gone at once");
  }
  void perform() {
    switch (act) {
      case Act::destroy_self:
        world().destroy(object());
        break;
      case Act::destroy_other:
        if (other) world().destroy(*other);
        break;
      case Act::load:
        world().load_scene("next");
        break;
      case Act::load_now:
        world().load_scene_now("next");
        break;
      case Act::quit:
        world().quit();
        break;
      case Act::stop_all_tasks:
        object().stop_all_tasks();
        break;
      case Act::create:
        // Forty at once, so that the object list grows in the middle of whatever is walking it.
        for (int i = 0; i < 40; ++i) world().create("made");
        break;
    }
  }
  // Each co_await starts a new slice, and maybe() acts only in the slice that matches hook. The
  // two first-slice hooks share one place in the code; they differ in who starts the task, start()
  // during a frame or the test between frames.
  Task slices() {
    maybe(Hook::first_slice_in_frame);
    maybe(Hook::first_slice_between_frames);
    co_await next_frame();
    maybe(Hook::later_slice);
    co_await end_of_frame();
    maybe(Hook::end_of_frame_slice);
  }

  void awake() override { maybe(Hook::awake); }
  void on_enable() override { maybe(Hook::on_enable); }
  void start() override {
    // For that one hook the test has already started the task itself; doing it here too would run
    // a second copy.
    if (hook != Hook::first_slice_between_frames) start_task(slices());
    invoke("op", 0);
    maybe(Hook::start);
  }
  void update() override { maybe(Hook::update); }
  void late_update() override { maybe(Hook::late_update); }
  void fixed_update() override { maybe(Hook::fixed_update); }
  void on_gui() override { maybe(Hook::on_gui); }
  void on_disable() override { maybe(Hook::on_disable); }
  void on_destroy() override { maybe(Hook::on_destroy); }
  void on_application_focus(bool) override { maybe(Hook::focus); }
  void on_application_quit() override { maybe(Hook::quit_notice); }
};

// Tries each of the 16 hooks with each of the 7 acts, 112 pairs, every one in a fresh world so
// that no pair affects the next. The calls on w are chosen so that each hook fires at some point
// before the checks that depend on it.
TEST_F(LifetimeTest, DestroyLoadAndQuitFromEveryHookAndTaskSlice) {
  for (int h = 0; h <= static_cast<int>(Hook::end_of_frame_slice); ++h) {
    for (int a = 0; a <= static_cast<int>(Act::create); ++a) {
      const Hook hook = static_cast<Hook>(h);
      const Act act = static_cast<Act>(a);
      SCOPED_TRACE(std::string(name(act)) + " from " + name(hook));
      // Declared before w so that they outlive it; hooks and diagnostics may still write to them
      // while the world goes down.
      Log log, seen;
      World w;
      w.diagnostics = [&](const std::string& m) { seen.push_back(m); };
      w.register_scene(1, "next", [](World& s) { s.create("fresh"); });
      GameObject& other = w.create("other");
      Doer& doer = w.create("doer").add<Doer>(hook, act, other, &log);
      // From the first step on, doer itself may be dead, so later code asks this Ref instead of
      // using the plain reference.
      Ref<GameObject> doer_object = doer.object();
      // doer is still valid here even if awake or on_enable asked for destroy_self, because the
      // object goes only when a step carries the request out.
      if (hook == Hook::first_slice_between_frames) doer.start_task(doer.slices());
      for (int i = 0; i < 3; ++i) w.step(0.02);  // one fixed step each
      w.set_focus(false);
      w.set_focus(true);
      // Switching off and on reaches on_disable and on_enable. Both lines test the Ref, since the
      // object may have gone in an earlier step or a scene load.
      if (doer_object) doer_object->set_active(false);
      if (doer_object) doer_object->set_active(true);
      // Carries out what the focus and on_disable hooks have just asked for; their requests are
      // deferred like the others.
      w.step(0.02);
      // For these two hooks the act has not run yet, as nothing has destroyed the doer or quit the
      // world so far, so its result cannot be checked here.
      const bool during_frames = hook != Hook::on_destroy && hook != Hook::quit_notice;
      if (during_frames) {
        if (act == Act::destroy_self) {
          EXPECT_FALSE(doer_object);
        }
        if (act == Act::destroy_other) {
          EXPECT_EQ(w.find("other"), nullptr);
        }
        if (act == Act::load) {
          EXPECT_EQ(w.active_scene_name(), "next");
        }
      }
      // Makes on_destroy run within a step; otherwise that hook would be reached only through the
      // quit below.
      if (hook == Hook::on_destroy && doer_object) {
        w.destroy(*doer_object);
        w.step(0.02);
      }
      // Sends the quit notice, so for that hook the act runs inside this very call. The world must
      // end up empty even if the act created more objects.
      w.quit();
      EXPECT_TRUE(w.objects().empty());
      // Whatever happened later, the act itself freed nothing under its caller.
      EXPECT_EQ(log, (Log{"other still there"}));
      // Only the immediate load and the quit are refused, and that holds for every hook, including
      // the notice sent by quit itself. destroy and load_scene just wait.
      if (act == Act::load_now || act == Act::quit) {
        EXPECT_TRUE(has_refusal(seen));
      }
    }
  }
}

// --- Walking while handlers create and destroy ----------------------------------------------

TEST_F(LifetimeTest, PredicatesAndHandlersMayCreateAndDestroyObjectsWhileTheWorldWalks) {
  struct Waiter : Component {
    int polls = 0;
    bool resumed = false;
    Task wait() {
      co_await until([this] {
        for (int i = 0; i < 64; ++i) world().create("crowd");  // the object list grows
        // Both waiters run this, and more than once, so the victim may already be gone; find then
        // gives null.
        if (GameObject* v = world().find("victim")) world().destroy(*v);
        // False on the first poll and true from the second, so the predicate runs again over a
        // list it has already made longer.
        return ++polls >= 2;
      });
      resumed = true;
    }
    void on_application_focus(bool) override {
      for (int i = 0; i < 64; ++i) world().create("focus crowd");
      if (GameObject* v = world().find("second victim")) world().destroy(*v);
    }
  };
  Waiter& first = world.create("first").add<Waiter>();
  // With a second waiter the world still has someone to visit after the first one has changed the
  // object list.
  Waiter& second = world.create("second").add<Waiter>();
  world.create("victim");
  world.create("second victim");
  first.start_task(first.wait());
  second.start_task(second.wait());
  world.step(0.1);
  world.step(0.1);
  EXPECT_TRUE(first.resumed && second.resumed);
  EXPECT_EQ(world.find("victim"), nullptr);
  world.set_focus(false);
  // The focus handler only asked for the destruction; this step carries it out.
  world.step(0.1);
  EXPECT_EQ(world.find("second victim"), nullptr);
  // Creating and destroying from handlers is allowed, so nothing may be reported as refused.
  EXPECT_TRUE(diagnostics.empty());
}

// --- Task handles, stopping, exceptions -----------------------------------------------------

struct Counter : Component {
  int ticks = 0;
  // Waits before it counts, so starting it leaves ticks at 0 and each step adds one per running
  // task. It has no end of its own and runs until it is stopped.
  Task tick() {
    for (;;) {
      co_await next_frame();
      ++ticks;
    }
  }
};

TEST_F(LifetimeTest, AHandleStopsThatOneTaskAndStoppingAgainDoesNothing) {
  Counter& a = world.create("a").add<Counter>();
  TaskHandle first = a.start_task(a.tick());
  TaskHandle second = a.start_task(a.tick());
  world.step(0.1);
  // Two tasks share the one counter, so a single step adds 2; with one of them stopped, the next
  // step adds 1.
  EXPECT_EQ(a.ticks, 2);
  first.stop();
  EXPECT_FALSE(first.running());
  EXPECT_TRUE(second.running());
  world.step(0.1);
  EXPECT_EQ(a.ticks, 3) << "only the other task ticked";
  first.stop();  // idempotent
  EXPECT_EQ(a.object().running_task_count(), 1u);

  world.destroy(a.object());
  world.step(0.1);
  // The handle outlives both task and object, and just answers false.
  EXPECT_FALSE(second.running());
  second.stop();  // its object is gone: nothing to do
  // A handle that never had a task is not running, and stopping it is harmless.
  EXPECT_FALSE(TaskHandle().running());
  TaskHandle().stop();
}

TEST_F(LifetimeTest, TasksMayStopThemselvesOrEveryTaskOfTheirObject) {
  struct Stopper : Component {
    TaskHandle self;
    Log log;
    Task stop_self() {
      // self is assigned only after start_task returns, so the first slice must not use it; this
      // wait puts the stop into a later frame.
      co_await next_frame();
      // Stopping a task from inside does not cut the slice short. It runs on to the next co_await
      // and is never resumed from there.
      self.stop();
      log.push_back("runs on to its next wait");
      co_await next_frame();
      log.push_back("never");
    }
    Task stop_everything(bool at_once) {
      if (!at_once) co_await next_frame();
      object().stop_all_tasks();
      log.push_back("stopped all");
      co_await next_frame();
      log.push_back("never");
    }
  };
  Stopper& s = world.create("s").add<Stopper>();
  s.self = s.start_task(s.stop_self());
  world.step(0.1);
  world.step(0.1);
  EXPECT_EQ(s.log, (Log{"runs on to its next wait"}));

  // From a later slice: the tasks due in the same phase after it do not run either.
  Counter& c = s.object().add<Counter>();
  // Started before the counter's task, so its slice comes first in the step and stops that one
  // before it can tick.
  s.start_task(s.stop_everything(false));
  c.start_task(c.tick());
  world.step(0.1);
  world.step(0.1);
  EXPECT_EQ(c.ticks, 0);
  // From the first slice, before its first co_await.
  TaskHandle early = s.start_task(s.stop_everything(true));
  // The stop happened inside start_task, before the handle was returned, so the handle must
  // already report an ended task.
  EXPECT_FALSE(early.running());
  world.step(0.1);
  EXPECT_EQ(s.log, (Log{"runs on to its next wait", "stopped all", "stopped all"}));
  EXPECT_EQ(s.object().running_task_count(), 0u);
}

TEST_F(LifetimeTest, AnExceptionIsReportedOnceAndFailsTheTasksAwaitingIt) {
  struct Thrower : Component {
    Log log;
    Task inner() {
      co_await next_frame();
      throw std::runtime_error("the sheet is gone");
    }
    Task middle() {
      // An exception thrown in inner comes out of this co_await, so the line below is skipped and
      // the failure passes on to outer.
      co_await inner();
      log.push_back("middle after inner");
    }
    Task outer() {
      co_await middle();
      log.push_back("outer after middle");
    }
    Task catching() {
      try {
        co_await inner();
      } catch (const std::runtime_error& e) {
        log.push_back(std::string("caught: ") + e.what());
      }
      // C++ does not allow co_await inside a catch block, so the wait comes after it. It also
      // shows that the task can still suspend and resume after handling the exception.
      co_await next_frame();
      log.push_back("caught and carried on");
    }
  };
  Thrower& t = world.create("t").add<Thrower>();
  TaskHandle failing = t.start_task(t.outer());
  TaskHandle handled = t.start_task(t.catching());
  world.step(0.1);
  world.step(0.1);
  // One message for the whole chain of outer, middle and inner, and none for catching, which dealt
  // with its exception itself.
  EXPECT_EQ(diagnostics, (Log{"task ended by an exception: the sheet is gone"}));
  EXPECT_EQ(t.log, (Log{"caught: the sheet is gone", "caught and carried on"}));
  EXPECT_TRUE(failing.failed());
  EXPECT_FALSE(failing.running());
  EXPECT_FALSE(handled.failed());
}

// --- Listeners die with their component -----------------------------------------------------

TEST_F(LifetimeTest, AComponentsListenersAreCutWhenItIsDestroyed) {
  struct Listener : Component {
    Log* log;
    explicit Listener(Log* l) : log(l) {}
    void bind(Event<int>& e, Event<>& other) {
      // Covers both ways to tie a listener to the component: passing the event and a function, or
      // passing the result of connect. Both lambdas capture this, so they must be cut when the
      // component dies.
      listen(e, [this](int v) { log->push_back("heard " + std::to_string(v)); });
      listen(other.connect([this] { log->push_back("heard the other"); }));
    }
    void on_destroy() override { log->push_back("destroyed"); }
  };
  Log log;
  Event<int> event;
  Event<> other;
  Listener& l = world.create("l").add<Listener>(&log);
  l.bind(event, other);
  event.invoke(1);
  other.invoke();
  world.destroy(l.object());
  event.invoke(2);  // still there until the frame ends
  world.step(0.1);
  event.invoke(3);
  other.invoke();
  EXPECT_EQ(log, (Log{"heard 1", "heard the other", "heard 2", "destroyed"}));
  // The listeners are really removed from the event, not just skipped when it is invoked.
  EXPECT_EQ(event.listener_count(), 0u);

  // An event that dies first leaves nothing to cut.
  Listener& m = world.create("m").add<Listener>(&log);
  {
    Event<int> brief;
    Event<> brief_other;
    m.bind(brief, brief_other);
  }
  // m was bound to two events that no longer exist; destroying it must not reach for them.
  world.destroy(m.object());
  world.step(0.1);
}

}  // namespace
}  // namespace snowy
