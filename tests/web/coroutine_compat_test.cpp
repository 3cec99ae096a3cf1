// The web build's <coroutine> (web/compat): the standard names work, and symmetric transfer
// runs in constant stack (tail calls), so a long chain of awaits cannot overflow the stack.
#include <gtest/gtest.h>

#include <coroutine>
#include <utility>

namespace {

struct Step {
  struct promise_type {
    std::coroutine_handle<> next;
    Step get_return_object() {
      return Step{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct Final {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        return h.promise().next ? h.promise().next : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { throw; }
  };
  std::coroutine_handle<promise_type> handle;
  Step(Step&& o) noexcept : handle(std::exchange(o.handle, {})) {}
  explicit Step(std::coroutine_handle<promise_type> h) : handle(h) {}
  ~Step() {
    if (handle) handle.destroy();
  }
  bool await_ready() { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) {
    handle.promise().next = awaiting;
    return handle;  // symmetric transfer into the awaited step
  }
  void await_resume() {}
};

Step leaf(int& count) {
  ++count;
  co_return;
}

Step chain(int& count, int steps) {
  for (int i = 0; i < steps; ++i) co_await leaf(count);
}

Step throws_inside() {
  throw std::runtime_error("inside");
  co_return;
}

TEST(CoroutineCompat, AwaitsAMillionStepsInConstantStack) {
  int count = 0;
  Step s = chain(count, 1000000);
  s.handle.resume();
  EXPECT_TRUE(s.handle.done());
  EXPECT_EQ(count, 1000000);
}

TEST(CoroutineCompat, ExceptionsReachTheCaller) {
  Step s = throws_inside();
  EXPECT_THROW(s.handle.resume(), std::runtime_error);
}

}  // namespace
