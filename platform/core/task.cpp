/*
 * Runs coroutine tasks slice by slice on one scheduling state, which a top-level task shares with
 * the tasks it awaits. Task::start makes that state and resumes the coroutine; waits for time, a
 * frame or a predicate are recorded through suspend_task, and World::run_tasks later resumes the
 * recorded leaf. Awaiting another Task moves the leaf down to the child, and the child's end moves
 * it back up.
 */
#include "platform/core/task.h"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace snowy {

Task& Task::operator=(Task&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(o.handle_, {});
  }
  return *this;
}

Task::~Task() {
  if (handle_) handle_.destroy();
}

bool Task::done() const { return !handle_ || handle_.promise().done_; }

void Task::start(World& world) {
  if (!handle_ || handle_.promise().state_) return;  // already started
  auto state = std::make_shared<TaskState>();
  state->world = &world;
  state->leaf = handle_;
  handle_.promise().state_ = state;
  // The first slice runs now and counts as running: nothing it does frees this frame.
  state->running = true;
  world.enter_task();
  handle_.resume();
  world.leave_task();
  state->running = false;
}

const std::shared_ptr<TaskState>& Task::state() const { return handle_.promise().state_; }

bool Task::Awaiter::await_ready() const noexcept { return !child || child.promise().done_; }

void Task::Awaiter::await_resume() const {
  if (child && child.promise().error_) std::rethrow_exception(child.promise().error_);
}

// Example: A awaits B, and B waits for seconds(1). The leaf is then B, so the World resumes B
// directly, and A goes on when B ends. The parent must have been started, since the child takes
// over its state.
std::coroutine_handle<> Task::Awaiter::await_suspend(
    std::coroutine_handle<TaskPromise> parent) noexcept {
  auto& state = parent.promise().state_;
  child.promise().state_ = state;
  child.promise().continuation_ = parent;
  state->leaf = child;
  return child;
}

std::coroutine_handle<> TaskPromise::FinalAwaiter::await_suspend(
    std::coroutine_handle<TaskPromise> h) noexcept {
  TaskPromise& p = h.promise();
  p.done_ = true;
  if (p.continuation_) {
    if (p.state_) p.state_->leaf = p.continuation_;
    return p.continuation_;
  }
  // Only a task that nothing awaits gets here, so the end or error of a child does not mark the
  // whole task finished.
  if (p.state_) {
    p.state_->finished = true;
    p.state_->ready = nullptr;
    if (p.error_) p.state_->failed = true;
  }
  return std::noop_coroutine();
}

void TaskPromise::unhandled_exception() {
  // A task that throws is a broken program; it ends, and says why, instead of taking the app down.
  error_ = std::current_exception();
  if (continuation_) return;  // the awaiting task gets it (Awaiter::await_resume)
  std::string message = "task ended by an exception";
  try {
    // Works because the coroutine calls this from inside its catch handler; the rethrow only
    // serves to reach what().
    throw;
  } catch (const std::exception& e) {
    message += ": ";
    message += e.what();
  } catch (...) {
  }
  if (state_->world)
    state_->world->report(message);
  else
    std::fprintf(stderr, "%s\n", message.c_str());
}

void TaskHandle::stop() {
  if (!state_ || state_->finished) return;
  state_->finished = true;
  state_->ready = nullptr;
  if (state_->owner) state_->owner->bury_task(*state_);
}

bool TaskHandle::running() const { return state_ && !state_->finished; }

bool TaskHandle::failed() const { return state_ && state_->failed; }

void suspend_task(TaskState& state, std::coroutine_handle<> leaf, WaitKind kind) {
  state.leaf = leaf;
  state.wait = kind;
  state.wait_id++;
  // run_tasks wants a later frame than this one, so even seconds(0) waits for the next frame.
  state.wait_frame = state.world ? state.world->frame_count() : 0;
}

void SecondsAwaiter::await_suspend(std::coroutine_handle<TaskPromise> h) {
  TaskState& s = *h.promise().state();
  suspend_task(s, h, WaitKind::seconds);
  s.resume_at = (s.world ? s.world->time() : 0) + seconds;
}

void FrameAwaiter::await_suspend(std::coroutine_handle<TaskPromise> h) {
  suspend_task(*h.promise().state(), h, kind);
}

void UntilAwaiter::await_suspend(std::coroutine_handle<TaskPromise> h) {
  TaskState& s = *h.promise().state();
  suspend_task(s, h, WaitKind::until);
  // await_ready has already tried the predicate once; had it held, the task would not have
  // suspended.
  s.ready = std::move(ready);
}

}  // namespace snowy
