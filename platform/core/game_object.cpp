/*
 * Keeps an object's place in the tree, its components and its tasks, and tells components when the
 * object becomes active or inactive. Only the local pose is stored; world values are worked out by
 * walking up the parents. set_active() and set_parent() compare the effective activity before and
 * after the change and call propagate_active() only when it differs. Component hooks may change
 * the object while it is being walked, so these loops use indexes and each notification flag is
 * set before its hook runs.
 */
#include "platform/core/game_object.h"

#include <algorithm>

#include "platform/core/world.h"

namespace snowy {

GameObject::GameObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

GameObject::~GameObject() = default;

bool GameObject::active_in_hierarchy() const {
  // One inactive ancestor is enough to make the whole branch below it inactive.
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void GameObject::set_active(bool active) {
  if (active_ == active) return;
  World::Walk walk(*world_);
  bool was = active_in_hierarchy();
  active_ = active;
  bool now = active_in_hierarchy();
  // Under an inactive parent the flag changes but the effective state stays false, so no hook
  // runs.
  if (was != now) propagate_active(now);
}

void GameObject::propagate_active(bool now_active) {
  if (now_active) {
    // This returns before the children are reached, so nothing below is woken either.
    if (world_->building_scene()) return;  // the scene load wakes everything when it is built
    wake_components();
  } else {
    for (size_t i = 0; i < components_.size(); ++i) {
      Component& c = *components_[i];
      // Only components that were told on_enable are told on_disable, so the two stay paired. The
      // flag is cleared first, so a nested deactivation can't notify the same component twice.
      if (c.enabled_notified_) {
        c.enabled_notified_ = false;
        c.on_disable();
      }
    }
    end_tasks();
  }
  // Children whose own flag is off are skipped with their subtrees: they were inactive before and
  // still are.
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i]->active_) children_[i]->propagate_active(now_active);
}

// Awake (once) and on_enable for every component of this object; children are the caller's.
void GameObject::wake_components() {
  World::Walk walk(*world_);
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (c.destroyed_) continue;
    if (!c.awoken_) {
      c.awoken_ = true;
      c.awake();
    }
    // The conditions are tested after awake(), which may have disabled the component or
    // deactivated the object. It may also have caused on_enable already, and the notified flag
    // prevents a second one.
    if (c.enabled_ && !c.enabled_notified_ && active_in_hierarchy()) {
      c.enabled_notified_ = true;
      c.on_enable();
    }
  }
}

void GameObject::attach(std::unique_ptr<Component> component) {
  // Set before any hook runs, so awake() can already reach its object. On an inactive object, or
  // during a scene build, both hooks are left to a later wake_components().
  component->object_ = this;
  components_.push_back(std::move(component));
  if (active_in_hierarchy() && !world_->building_scene()) {
    World::Walk walk(*world_);
    // This refers to the component itself, not to the vector slot, so it stays valid if awake()
    // attaches another component and the vector grows.
    Component& c = *components_.back();
    c.awoken_ = true;
    c.awake();
    if (c.enabled_ && !c.enabled_notified_ && active_in_hierarchy()) {
      c.enabled_notified_ = true;
      c.on_enable();
    }
  }
}

Mat4 GameObject::local_matrix() const {
  return Mat4::translate_rotate_scale(local_position, local_rotation, local_scale);
}

Mat4 GameObject::local_to_world() const {
  Mat4 m = local_matrix();
  // Each parent goes on the left, so a point passes through the object's own transform first and
  // the root's last.
  for (const GameObject* p = parent_; p; p = p->parent_) m = p->local_matrix() * m;
  return m;
}

Vec3 GameObject::position() const { return local_to_world().transform_point({0, 0, 0}); }

Quat GameObject::rotation() const {
  Quat q = local_rotation;
  for (const GameObject* p = parent_; p; p = p->parent_) q = p->local_rotation * q;
  return q;
}

// Multiplies the scales axis by axis and ignores rotation, so the result is exact only when no
// rotation between the levels mixes unequal scales.
Vec3 GameObject::lossy_scale() const {
  Vec3 s = local_scale;
  for (const GameObject* p = parent_; p; p = p->parent_)
    s = {s.x * p->local_scale.x, s.y * p->local_scale.y, s.z * p->local_scale.z};
  return s;
}

void GameObject::set_position(const Vec3& world_position) {
  local_position = parent_ ? parent_->local_to_world().inverse().transform_point(world_position)
                           : world_position;
}

void GameObject::set_rotation(const Quat& world_rotation) {
  // World rotation is parent times local, so the parent's inverse must stand on the left.
  local_rotation = parent_ ? parent_->rotation().inverse() * world_rotation : world_rotation;
}

void GameObject::set_parent(GameObject* parent, bool keep_world_pose) {
  if (parent == parent_ || parent == this) return;
  for (GameObject* p = parent; p; p = p->parent_)
    if (p == this) return;  // would make a cycle
  World::Walk walk(*world_);
  bool was_active = active_in_hierarchy();
  // The world pose must be read before relinking, because it is computed through the old parent
  // chain.
  Vec3 world_pos = position();
  Quat world_rot = rotation();
  Vec3 world_scale = lossy_scale();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (keep_world_pose) {
    set_position(world_pos);
    set_rotation(world_rot);
    // Local scale is world scale divided by the new parent's: 6 under a parent of 2 gives 3. An
    // axis on which the parent's scale is 0 gets 0 instead of a division by zero.
    Vec3 ps = parent_ ? parent_->lossy_scale() : Vec3{1, 1, 1};
    local_scale = {ps.x ? world_scale.x / ps.x : 0, ps.y ? world_scale.y / ps.y : 0,
                   ps.z ? world_scale.z / ps.z : 0};
  }
  bool now_active = active_in_hierarchy();
  // Moving between an active and an inactive parent has the same effect as set_active(), including
  // the end of running tasks.
  if (was_active != now_active) propagate_active(now_active);
}

GameObject* GameObject::child(const std::string& name) const {
  for (GameObject* c : children_)
    if (c->name_ == name && !c->pending_destroy_) return c;
  return nullptr;
}

GameObject* GameObject::find_path(const std::string& path) const {
  const GameObject* at = this;
  size_t begin = 0;
  // "a/b" looks up "a", then "b" from index 2. The <= lets an empty last part through, so "a/"
  // asks for a child with an empty name. The loop runs at least once, so an empty path does not
  // return this object.
  while (at && begin <= path.size()) {
    size_t end = path.find('/', begin);
    std::string part =
        path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    at = at->child(part);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return const_cast<GameObject*>(at);
}

bool GameObject::call(const std::string& operation, const OperationArgs& args) {
  World::Walk walk(*world_);
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    // The first live component that has the operation takes the call, and its result is final: a
    // false from it does not pass the call on to the next one.
    if (!c.destroyed_ && c.has_operation(operation)) return c.call(operation, args);
  }
  return false;
}

TaskHandle GameObject::start_task(Task task) {
  if (!task.valid() || pending_destroy_ || !active_in_hierarchy()) return {};
  // Stored before it starts, so that code in the first slice can already end it through this
  // object. tasks_ is a list, so the reference below survives when that slice starts more tasks
  // here.
  tasks_.push_back(std::move(task));
  Task& started = tasks_.back();
  started.start(*world_);
  const std::shared_ptr<TaskState>& state = started.state();
  // The first slice may have ended the task, or this object's tasks, already.
  if (!state->finished) state->owner = this;
  return TaskHandle(state);
}

void GameObject::end_tasks() {
  for (Task& t : tasks_) {
    if (!t.valid() || !t.state()) continue;
    t.state()->finished = true;  // never resumed again
    t.state()->ready = nullptr;
  }
  // The tasks are handed to the world, not destroyed here, because the caller may be one of them,
  // still in the middle of its slice.
  world_->bury_tasks(std::move(tasks_));
  // A moved-from list has no guaranteed contents, so it is emptied explicitly.
  tasks_.clear();
}

void GameObject::bury_task(TaskState& state) {
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
    if (it->valid() && it->state().get() == &state) {
      std::list<Task> one;
      // splice() moves the list node itself, so the Task is neither copied nor moved and the other
      // tasks stay in place.
      one.splice(one.end(), tasks_, it);
      world_->bury_tasks(std::move(one));
      return;
    }
  }
}

void GameObject::stop_all_tasks() { end_tasks(); }

size_t GameObject::running_task_count() const {
  return static_cast<size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](const Task& t) { return !t.done(); }));
}

void GameObject::collect_finished_tasks() {
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    // A finished task that is still running its slice is kept, since erasing it would destroy code
    // in execution. A later call can collect it.
    if (it->done() && !(it->state() && it->state()->running))
      it = tasks_.erase(it);
    else
      ++it;
  }
}

void GameObject::schedule(const std::string& operation, double delay) {
  world_->schedule_call(*this, operation, delay);
}

void GameObject::cancel_scheduled(const std::string& operation) {
  world_->cancel_calls(*this, operation);
}

}  // namespace snowy
