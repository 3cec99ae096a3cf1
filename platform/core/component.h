#pragma once
// Component: a piece of behaviour on a GameObject. The engine calls its hooks; each says when.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/task.h"

namespace snowy {

class Fields;
class GameObject;
class World;

using OperationArgs = std::vector<std::string>;
using Operation = std::function<void(const OperationArgs&)>;

class Component : public Lived {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component() override;

  GameObject& object() const { return *object_; }
  World& world() const;

  bool enabled() const { return enabled_; }
  // Calls on_enable/on_disable when the effective state changes.
  void set_enabled(bool enabled);
  bool is_active_and_enabled() const;

  // Declares the component's fields by name (see platform/core/fields.h); `enabled` is every
  // component's already. Called whenever a table of its fields is built. The class's name is
  // its kClassName, registered with the World (platform/core/component_registry.h).
  virtual void declare_fields(Fields& /*fields*/) {}

  // --- Hooks -------------------------------------------------------------------------------
  // Once, when the object is first active in the hierarchy; for scene loads, after the whole
  // scene has been built, so children and sibling objects exist.
  virtual void awake() {}
  // Each time the component becomes active and enabled (after awake), and when it stops being.
  virtual void on_enable() {}
  virtual void on_disable() {}
  // Once, in the start phase of the first frame in which the component is active and enabled,
  // before its first update(). All components of the loaded scene have had awake() by then.
  virtual void start() {}
  // Every frame while active and enabled: update() in the per-frame phase, late_update() after
  // tasks, fixed_update() in the fixed steps, on_gui() in the GUI pass after rendering.
  virtual void update() {}
  virtual void late_update() {}
  virtual void fixed_update() {}
  virtual void on_gui() {}
  // When the application loses (false) or regains (true) focus; to all active objects.
  virtual void on_application_focus(bool /*focused*/) {}
  // When the application quits, before any object is destroyed.
  virtual void on_application_quit() {}
  // Just before the component is destroyed (with its object or a scene load); after on_disable.
  virtual void on_destroy() {}

  // --- Named operations ----------------------------------------------------------------------
  // Operations that scenes, animations, buttons and scheduled calls reach by name.
  bool has_operation(const std::string& name) const { return operations_.count(name) != 0; }
  bool call(const std::string& name, const OperationArgs& args = {});

  // Starts a task owned by this component's object (see GameObject::start_task).
  TaskHandle start_task(Task task);

  // Connects `listener` to the event for this component's life: the connection is cut when the
  // component is destroyed (after its on_destroy), so the listener never runs on a dead
  // component. The event may die first.
  template <class... Args, class Listener>
  void listen(Event<Args...>& event, Listener&& listener) {
    listen(event.connect(std::forward<Listener>(listener)));
  }
  // Keeps a connection made elsewhere (a UI node's click binding) for this component's life.
  void listen(Connection connection) { connections_.push_back(std::move(connection)); }
  // Schedules the named operation on this component's object `delay` seconds from now.
  void invoke(const std::string& operation, double delay);

 protected:
  void expose(std::string name, Operation op) { operations_[std::move(name)] = std::move(op); }
  void expose(std::string name, std::function<void()> op) {
    operations_[std::move(name)] = [op = std::move(op)](const OperationArgs&) { op(); };
  }

 private:
  friend class GameObject;
  friend class World;
  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabled_notified_ = false;  // on_enable was called and on_disable not yet
  bool destroyed_ = false;
  std::map<std::string, Operation> operations_;
  std::vector<Connection> connections_;  // see listen()
};

}  // namespace snowy
