#pragma once
// Resumable tasks: C++20 coroutines that run on the main thread between frames.
//
//   Task blink() { for (;;) { toggle(); co_await seconds(0.5); } }
//   object.start_task(blink());
//
// A Task is move-only and owns its coroutine frame: destroying the Task destroys the frame,
// locals and all. Tasks are started by the GameObject that owns them (GameObject::start_task) and
// die with it, or when it becomes inactive. A task runs synchronously from start_task up to its
// first co_await, and counts as running from that first slice on: a frame that is running is
// never destroyed under it (a stopped or orphaned task's frame goes once no task runs).
// What it can wait for:
//   co_await seconds(s)      resumes in the first later frame whose time is s seconds on
//   co_await next_frame()    resumes in the next frame's task phase
//   co_await end_of_frame()  resumes after this frame's rendering and GUI pass
//   co_await until(pred)     resumes in the task phase of a later frame once pred() holds
//   co_await other_task()    runs another task inline to its end; an exception that ends the
//                            other task is rethrown here, so the awaiting task ends as failed too
//                            unless it catches it
// An exception that leaves the top-level task (uncaught by every task awaiting it) is reported
// at error level through the World's diagnostics ("task ended by an exception: WHAT"); the task
// ends as failed.
// Coroutine parameters must be taken by value; member coroutines may use `this` because the task
// dies with its object.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace snowy {

class World;
class GameObject;

enum class WaitKind { none, next_frame, seconds, end_of_frame, until };

// The scheduling state of one top-level task, shared by the coroutines it runs inline.
struct TaskState {
  World* world = nullptr;
  std::coroutine_handle<> leaf;  // the innermost coroutine, resumed when the wait is over
  WaitKind wait = WaitKind::none;
  uint64_t wait_id = 0;     // changes on every suspension, so stale resumptions are ignored
  uint64_t wait_frame = 0;  // frame in which the task suspended
  double resume_at = 0;     // world time for WaitKind::seconds
  std::function<bool()> ready;
  bool running = false;
  bool finished = false;        // ended, stopped, or died with its object: never resumed again
  bool failed = false;          // ended by an exception
  GameObject* owner = nullptr;  // the object whose task list holds it (valid while !finished)
};

// What start_task hands back: a handle that can stop that one task. Stopping is idempotent and
// does nothing to a task that already ended (or whose object is gone). A task that stops itself
// runs on to its next co_await and is never resumed after it. The handle keeps only the task's
// scheduling state, never its coroutine frame.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}

  void stop();
  // Started, and neither ended nor stopped.
  bool running() const;
  // Ended by an exception.
  bool failed() const;

 private:
  std::shared_ptr<TaskState> state_;
};

class TaskPromise;

class [[nodiscard]] Task {
 public:
  using promise_type = TaskPromise;

  Task() = default;
  explicit Task(std::coroutine_handle<TaskPromise> h) : handle_(h) {}
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const;

  // Runs this task as a top-level task of `world` up to its first suspension.
  void start(World& world);
  // The shared scheduling state (top-level tasks only).
  const std::shared_ptr<TaskState>& state() const;

  // co_await on a Task runs it inline; the awaiting coroutine continues when it ends.
  struct Awaiter {
    std::coroutine_handle<TaskPromise> child;
    bool await_ready() const noexcept;
    std::coroutine_handle<> await_suspend(std::coroutine_handle<TaskPromise> parent) noexcept;
    void await_resume() const;  // rethrows what ended the awaited task
  };
  Awaiter operator co_await() && noexcept { return {handle_}; }
  Awaiter operator co_await() & noexcept { return {handle_}; }

 private:
  std::coroutine_handle<TaskPromise> handle_;
};

class TaskPromise {
 public:
  Task get_return_object() { return Task(std::coroutine_handle<TaskPromise>::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<TaskPromise> h) noexcept;
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception();

  const std::shared_ptr<TaskState>& state() const { return state_; }

 private:
  friend class Task;
  std::shared_ptr<TaskState> state_;  // the top-level task's state (shared by inline children)
  std::coroutine_handle<> continuation_;
  std::exception_ptr error_;  // what ended this coroutine, for the one awaiting it
  bool done_ = false;
};

// Marks the task suspended with a wait of the given kind. Used by the awaitables below and by
// awaitables of other layers (an HTTP reply waits with WaitKind::until).
void suspend_task(TaskState& state, std::coroutine_handle<> leaf, WaitKind kind);

struct SecondsAwaiter {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<TaskPromise> h);
  void await_resume() const noexcept {}
};
struct FrameAwaiter {
  WaitKind kind;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<TaskPromise> h);
  void await_resume() const noexcept {}
};
struct UntilAwaiter {
  std::function<bool()> ready;
  bool await_ready() const { return ready(); }
  void await_suspend(std::coroutine_handle<TaskPromise> h);
  void await_resume() const noexcept {}
};

inline SecondsAwaiter seconds(double s) { return {s}; }
inline FrameAwaiter next_frame() { return {WaitKind::next_frame}; }
inline FrameAwaiter end_of_frame() { return {WaitKind::end_of_frame}; }
inline UntilAwaiter until(std::function<bool()> ready) { return {std::move(ready)}; }

}  // namespace snowy
