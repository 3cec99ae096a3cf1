/*
 * Switches a component on and off and runs its named operations. The world, tasks and scheduled
 * calls are reached through the owning object, so those need one attached.
 */
#include "platform/core/component.h"

#include <optional>

#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace snowy {

Component::~Component() = default;

World& Component::world() const { return object_->world(); }

bool Component::is_active_and_enabled() const {
  return enabled_ && !destroyed_ && object_ && object_->active_in_hierarchy();
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before awake just the flag changes, and no hook runs.
  if (!object_ || !awoken_) return;
  World::Walk walk(object_->world());
  if (enabled && object_->active_in_hierarchy() && !enabled_notified_) {
    // Set before the hook, so a nested set_enabled sees the new state and on_enable and on_disable
    // stay paired.
    enabled_notified_ = true;
    on_enable();
  } else if (!enabled && enabled_notified_) {
    enabled_notified_ = false;
    on_disable();
  }
}

bool Component::call(const std::string& name, const OperationArgs& args) {
  auto it = operations_.find(name);
  if (it == operations_.end()) return false;
  // Stays empty for a component without an object, whose operations can still run.
  std::optional<World::Walk> walk;
  if (object_) walk.emplace(object_->world());
  auto op = it->second;  // the operation may replace the table while it runs
  op(args);
  return true;
}

TaskHandle Component::start_task(Task task) { return object_->start_task(std::move(task)); }

void Component::invoke(const std::string& operation, double delay) {
  object_->schedule(operation, delay);
}

}  // namespace snowy
