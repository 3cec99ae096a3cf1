#pragma once
// Events with listeners. A listener is a function; connect() returns a Connection that
// disconnects when it goes out of scope (or call release() to keep the listener for the event's
// life). Listeners run in the order they were connected; a listener may connect or disconnect
// others while the event runs: those changes take effect from the next invoke.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace snowy {

class Connection {
 public:
  Connection() = default;
  Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
  Connection(Connection&& o) noexcept : disconnect_(std::exchange(o.disconnect_, nullptr)) {}
  Connection& operator=(Connection&& o) noexcept {
    if (this != &o) {
      disconnect();
      disconnect_ = std::exchange(o.disconnect_, nullptr);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { disconnect(); }

  void disconnect() {
    if (auto d = std::exchange(disconnect_, nullptr)) d();
  }
  // Keeps the listener connected for as long as the event lives.
  void release() { disconnect_ = nullptr; }
  bool connected() const { return disconnect_ != nullptr; }

 private:
  std::function<void()> disconnect_;
};

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  [[nodiscard]] Connection connect(Listener listener) {
    uint64_t id = next_id_++;
    slots_->push_back({id, std::make_shared<Listener>(std::move(listener))});
    std::weak_ptr<std::vector<Slot>> weak = slots_;
    return Connection([weak, id] {
      if (auto slots = weak.lock())
        std::erase_if(*slots, [id](const Slot& s) { return s.id == id; });
    });
  }
  // A listener that stays for the event's whole life (scene-bound listeners).
  void add_listener(Listener listener) { connect(std::move(listener)).release(); }

  void invoke(Args... args) {
    auto live = slots_;     // keeps the list valid even if a listener ends this event
    auto snapshot = *live;  // listeners may change the list while we run
    for (const Slot& s : snapshot) {
      if (!contains(*live, s.id)) continue;  // disconnected by an earlier listener
      (*s.fn)(args...);
    }
  }

  size_t listener_count() const { return slots_->size(); }
  void clear() { slots_->clear(); }

 private:
  struct Slot {
    uint64_t id;
    std::shared_ptr<Listener> fn;
  };
  static bool contains(const std::vector<Slot>& slots, uint64_t id) {
    for (const Slot& s : slots)
      if (s.id == id) return true;
    return false;
  }

  std::shared_ptr<std::vector<Slot>> slots_ = std::make_shared<std::vector<Slot>>();
  uint64_t next_id_ = 1;
};

}  // namespace snowy
