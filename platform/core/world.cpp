/*
 * Makes, walks and tears down the objects of a World and drives them frame by frame. During a
 * frame, destroy() and load_scene() only leave requests; step() carries them out at the end
 * through flush_destroys() and perform_load(), so the loops before that never lose an object under
 * their feet. The walk counter, the running-task counter and the building flag are shared by these
 * paths and decide whether an immediate load, a quit or a nested step is refused. Ended tasks
 * gather in one list, which flush_dead_tasks() empties once no task runs.
 */
#include "platform/core/world.h"

#include <algorithm>
#include <cstdio>

namespace snowy {
namespace {
// Simulated time adds up 1/60 s steps; this keeps "5 seconds later" from slipping a frame.
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

World::~World() {
  Walk walk(*this);
  // Destroy children before parents so that no object outlives the one it hangs under.
  while (!objects_.empty()) destroy_now(*objects_.back());
  dead_tasks_.clear();
  // Then the systems, last made first: a system may use those made before it.
  while (!systems_.empty()) {
    // The instance leaves the list before it dies, so a lookup from its destructor meets a list
    // that is whole and no longer holds it.
    std::shared_ptr<void> doomed = std::move(systems_.back().instance);
    systems_.pop_back();
    doomed.reset();
  }
}

Connection World::on(Phase phase, std::function<void()> hook) {
  return phases_[static_cast<size_t>(phase)].connect(std::move(hook));
}

void World::report(const std::string& message) {
  if (diagnostics)
    diagnostics(message);
  else
    std::fprintf(stderr, "%s\n", message.c_str());
}

bool World::refuse_while_walking(const char* what) {
  if (walking_ == 0 && running_tasks_ == 0 && !building_) return false;
  report(std::string(what) +
         " is refused while the World walks its objects (inside a frame, a task, a scene build "
         "or a notification); it would free objects still in use");
  return true;
}

// --- Objects ------------------------------------------------------------------------------------

GameObject& World::create(std::string name, GameObject* parent) {
  // Objects are held by pointer, so the returned reference stays good when the list grows and
  // moves its elements.
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
  GameObject& o = *objects_.back();
  if (parent) o.set_parent(parent, false);
  return o;
}

// Marks the whole subtree but frees nothing. The mark is set before the children are visited, and
// a second call for the same object returns at once, so each object is queued only once.
void World::destroy(GameObject& object) {
  if (object.pending_destroy_) return;
  object.pending_destroy_ = true;
  pending_destroy_.push_back(&object);
  for (GameObject* c : object.children_) destroy(*c);
}

// Tears down one subtree at once, children first. All components are disabled before the first
// on_destroy() runs, and the object leaves its parent, the pending queue and the object list
// before its memory goes.
void World::destroy_now(GameObject& object) {
  while (!object.children_.empty()) destroy_now(*object.children_.back());
  // By index: a hook may add components (or children) while it runs.
  for (size_t i = 0; i < object.components_.size(); ++i) {
    Component& c = *object.components_[i];
    if (c.enabled_notified_) {
      // Cleared before the hook, so that a hook which leads back here does not get a second
      // on_disable().
      c.enabled_notified_ = false;
      c.on_disable();
    }
  }
  for (size_t i = 0; i < object.components_.size(); ++i) {
    Component& c = *object.components_[i];
    if (!c.destroyed_) {
      c.destroyed_ = true;
      if (c.awoken_) c.on_destroy();
    }
    c.connections_.clear();  // the owner cuts what it registered
    c.end_lifetime();
  }
  while (!object.children_.empty()) destroy_now(*object.children_.back());  // made by a hook
  object.end_tasks();
  object.end_lifetime();
  if (object.parent_) std::erase(object.parent_->children_, &object);
  object.parent_ = nullptr;
  std::erase(pending_destroy_, &object);
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [&](const std::unique_ptr<GameObject>& p) { return p.get() == &object; });
  if (it != objects_.end()) {
    // Keeps the object alive to the end of this block, past the clearing of the task frames below.
    // While a task runs they are left alone, as the running frame may be among them;
    // flush_dead_tasks() takes them later.
    std::unique_ptr<GameObject> doomed = std::move(*it);
    objects_.erase(it);
    // Task frames may hold Refs or even raw pointers into the object: end them first.
    if (running_tasks_ == 0) dead_tasks_.clear();
  }
}

void World::flush_destroys() {
  while (!pending_destroy_.empty()) {
    // destroy_now() removes every object it frees from the queue, so the front is read afresh each
    // round. With a parent and its child both queued, one round from the parent clears both.
    GameObject* o = pending_destroy_.front();
    // Destroy from the top of each doomed subtree.
    while (o->parent_ && o->parent_->pending_destroy_) o = o->parent_;
    destroy_now(*o);
  }
}

GameObject* World::find(const std::string& name) const {
  for (auto& o : objects_)
    if (o->name_ == name && !o->pending_destroy_ && o->active_in_hierarchy()) return o.get();
  return nullptr;
}

GameObject* World::find_including_inactive(const std::string& name) const {
  for (auto& o : objects_)
    if (o->name_ == name && !o->pending_destroy_) return o.get();
  return nullptr;
}

GameObject* World::find_with_tag(const std::string& tag) const {
  for (auto& o : objects_)
    if (o->tag_ == tag && !o->pending_destroy_ && o->active_in_hierarchy()) return o.get();
  return nullptr;
}

std::vector<GameObject*> World::objects() const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (!o->pending_destroy_) out.push_back(o.get());
  return out;
}

// --- Scenes -------------------------------------------------------------------------------------

void World::register_scene(int build_index, std::string name, SceneBuilder builder) {
  scenes_.push_back({build_index, std::move(name), std::move(builder)});
}

// Scans in registration order: when two scenes share an index, the one registered first is found.
const World::Scene* World::scene_by_index(int index) const {
  for (auto& s : scenes_)
    if (s.index == index) return &s;
  return nullptr;
}

const World::Scene* World::scene_by_name(const std::string& name) const {
  for (auto& s : scenes_)
    if (s.name == name) return &s;
  return nullptr;
}

bool World::has_scene(int build_index) const { return scene_by_index(build_index) != nullptr; }
bool World::has_scene(const std::string& name) const { return scene_by_name(name) != nullptr; }

bool World::load_scene(int build_index) {
  const Scene* s = scene_by_index(build_index);
  if (!s) {
    report("no scene with build index " + std::to_string(build_index));
    return false;
  }
  // A copy, so the request no longer depends on the scene list, which may grow before the load
  // happens.
  pending_load_ = *s;
  return true;
}

bool World::load_scene(const std::string& name) {
  const Scene* s = scene_by_name(name);
  if (!s) {
    report("no scene named \"" + name + "\"");
    return false;
  }
  pending_load_ = *s;
  return true;
}

bool World::load_scene_now(int build_index) {
  // Must come before perform_load(), whose own Walk would make this check fail.
  if (refuse_while_walking("load_scene_now")) return false;
  if (!load_scene(build_index)) return false;
  // load_scene() has just overwritten any earlier deferred request, and taking it out here leaves
  // none to load at the end of the next frame.
  Scene s = std::move(*pending_load_);
  pending_load_.reset();
  perform_load(s);
  return true;
}

bool World::load_scene_now(const std::string& name) {
  if (refuse_while_walking("load_scene_now")) return false;
  if (!load_scene(name)) return false;
  Scene s = std::move(*pending_load_);
  pending_load_.reset();
  perform_load(s);
  return true;
}

void World::perform_load(const Scene& scene) {
  // Every root object that is not kept goes, with its tasks and scheduled calls.
  Walk walk(*this);
  std::vector<Ref<GameObject>> doomed;
  for (auto& o : objects_)
    if (!o->parent_ && !o->kept_across_loads_) doomed.emplace_back(o.get());
  for (const Ref<GameObject>& o : doomed)
    if (o) destroy_now(*o);  // a hook may have taken it along already
  std::erase_if(scheduled_, [](const ScheduledCall& c) { return !c.target; });

  // Set before the builder runs, so that code called from it already sees the new scene as the
  // active one.
  active_index_ = scene.index;
  active_name_ = scene.name;
  // Objects kept from before lie below this index and are not woken again.
  size_t first_new = objects_.size();
  building_ = true;
  scene.builder(*this);
  scene_built.invoke();
  building_ = false;
  // Wake the new scene only now, so that awake() finds every object of it.
  for (size_t i = first_new; i < objects_.size(); ++i) {
    GameObject& o = *objects_[i];
    if (!o.pending_destroy_ && o.active_in_hierarchy()) o.wake_components();
  }
}

// --- Frame loop ---------------------------------------------------------------------------------

void World::step(double delta_seconds) {
  // Checked before this frame takes its own Walk, which would otherwise refuse every step.
  if (walking_ != 0 || running_tasks_ != 0 || building_) {
    report("step is refused inside a frame, a task or a scene build");
    return;
  }
  Walk frame(*this);
  ++frame_;
  delta_time_ = delta_seconds;
  // Time moves on before any hook runs, so even the fixed steps of this frame read the new time().
  // They also run ahead of begin_frame() and therefore still see the previous frame's input.
  time_ += delta_seconds;
  run_fixed_steps();
  input_.begin_frame();
  run_phase(Phase::input);
  flush_dead_tasks();
  // Ahead of update, because run_components() passes over a component that has not started.
  run_starts();
  run_components(&Component::update);
  run_phase(Phase::update);
  run_scheduled_calls();
  run_tasks(false);
  run_phase(Phase::tasks);
  run_components(&Component::late_update);
  run_phase(Phase::late_update);
  run_phase(Phase::render);
  run_components(&Component::on_gui);
  run_phase(Phase::gui);
  run_tasks(true);
  run_phase(Phase::end_of_frame);
  // Destroys go first, so objects already doomed are gone before a new scene is built. A held load
  // keeps its request and does not hold up the destroys.
  flush_destroys();
  if (pending_load_ && !(hold_load_ && hold_load_(pending_load_->name))) {
    Scene s = std::move(*pending_load_);
    pending_load_.reset();
    perform_load(s);
  }
  flush_dead_tasks();
}

// Carries the remainder over between frames. With 1/60 s frames and a 0.02 s step, the first frame
// gathers 0.0167 and runs none; the second reaches 0.0333, runs one and keeps 0.0133. Six frames
// make 0.1 s and five steps, the last one reached thanks to the epsilon.
void World::run_fixed_steps() {
  fixed_accumulator_ += delta_time_;
  while (fixed_accumulator_ + kTimeEpsilon >= fixed_delta_) {
    fixed_accumulator_ -= fixed_delta_;
    run_components(&Component::fixed_update);
    run_phase(Phase::fixed_step);
  }
}

void World::run_starts() {
  // The count is taken once, so objects created by a start() wait for the next frame: with three
  // objects, a fourth made meanwhile has index 3 and is not visited. The component count below is
  // read again each time, so components added to the object being visited can still start now.
  size_t n = objects_.size();
  for (size_t i = 0; i < n && i < objects_.size(); ++i) {
    GameObject* o = objects_[i].get();
    for (size_t j = 0; j < o->components_.size(); ++j) {
      Component& c = *o->components_[j];
      if (!c.started_ && c.awoken_ && c.is_active_and_enabled() && !o->pending_destroy_) {
        // Set before the call, so start() runs once even if it leads back here.
        c.started_ = true;
        c.start();
      }
    }
  }
}

// Calls one hook on every started, active and enabled component. Both counts are fixed up front,
// so additions wait for a later pass, while the second test of each loop guards against lists that
// shrink.
void World::run_components(void (Component::*hook)()) {
  size_t n = objects_.size();
  for (size_t i = 0; i < n && i < objects_.size(); ++i) {
    GameObject* o = objects_[i].get();
    if (o->pending_destroy_) continue;
    size_t m = o->components_.size();
    for (size_t j = 0; j < m && j < o->components_.size(); ++j) {
      Component& c = *o->components_[j];
      if (c.started_ && c.is_active_and_enabled()) (c.*hook)();
    }
  }
}

void World::schedule_call(GameObject& target, const std::string& operation, double delay) {
  // The sequence number keeps calls due at the same moment in the order they were asked for.
  scheduled_.push_back({time_ + delay, call_seq_++, Ref<GameObject>(target), operation});
}

// An empty operation cancels all the waiting calls of the target.
void World::cancel_calls(GameObject& target, const std::string& operation) {
  std::erase_if(scheduled_, [&](const ScheduledCall& c) {
    return c.target.get() == &target && (operation.empty() || c.operation == operation);
  });
}

// Takes the due calls out of the list before running any, as an operation may schedule or cancel
// others. A call scheduled with delay 0 from update() still runs in the same frame; one scheduled
// from an operation here waits for the next.
void World::run_scheduled_calls() {
  std::vector<ScheduledCall> due;
  std::erase_if(scheduled_, [&](const ScheduledCall& c) {
    if (!c.target) return true;  // died with its object
    if (c.due > time_ + kTimeEpsilon) return false;
    due.push_back(c);
    return true;
  });
  std::sort(due.begin(), due.end(), [](const ScheduledCall& a, const ScheduledCall& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  for (auto& c : due)
    if (GameObject* o = c.target.get(); o && !o->pending_destroy_) o->call(c.operation);
}

void World::run_tasks(bool end_of_frame) {
  struct Ready {
    std::shared_ptr<TaskState> state;
    // The wait this entry was chosen for; a different id later means the task has moved on to
    // another wait.
    uint64_t wait_id;
  };
  // First the candidates, without running anything: the walk over objects and task lists must
  // not see a predicate create or destroy an object or a task.
  std::vector<Ready> candidates;
  for (auto& o : objects_) {
    // The end-of-frame pass still serves doomed objects, as flush_destroys() runs only after it.
    if (o->pending_destroy_ && !end_of_frame) continue;
    for (Task& t : o->tasks_) {
      if (t.done() || !t.state()) continue;
      TaskState& s = *t.state();
      if (s.finished || s.running) continue;
      bool go = false;
      switch (s.wait) {
        case WaitKind::end_of_frame:
          // No frame test here: a wait begun in update() ends in this same frame.
          go = end_of_frame;
          break;
        case WaitKind::next_frame:
          // A wait begun in frame 10 ends in frame 11 at the earliest, so a task that waits in a
          // loop advances once per frame.
          go = !end_of_frame && frame_ > s.wait_frame;
          break;
        case WaitKind::seconds:
          go = !end_of_frame && frame_ > s.wait_frame && time_ + kTimeEpsilon >= s.resume_at;
          break;
        case WaitKind::until:
          go = !end_of_frame && frame_ > s.wait_frame && s.ready;
          break;
        case WaitKind::none:
          break;
      }
      if (go) candidates.push_back({t.state(), s.wait_id});
    }
  }
  // Then the predicates, all before any task resumes (as if read at one moment of the frame).
  std::vector<Ready> ready;
  for (Ready& r : candidates) {
    TaskState& s = *r.state;
    if (s.finished || s.wait_id != r.wait_id) continue;  // ended by an earlier predicate
    if (s.wait == WaitKind::until) {
      auto predicate = s.ready;  // it may replace itself while it runs
      // Stays as it is and is asked again next frame.
      if (!predicate()) continue;
    }
    ready.push_back(r);
  }
  for (Ready& r : ready) {
    TaskState& s = *r.state;
    if (s.finished || s.running || s.wait_id != r.wait_id) continue;  // ended meanwhile
    // The old wait is cleared before resuming, since the task may set its next one while it runs.
    s.wait = WaitKind::none;
    s.ready = nullptr;
    s.running = true;
    // While the count is up, flush_dead_tasks() returns early, so a task that ends itself does not
    // have its frame freed while it executes.
    enter_task();
    s.leaf.resume();
    leave_task();
    s.running = false;
  }
  for (auto& o : objects_) o->collect_finished_tasks();
  flush_dead_tasks();
}

// Splicing relinks the list nodes and destroys nothing, so this can be called from inside a task
// that is being buried.
void World::bury_tasks(std::list<Task>&& tasks) { dead_tasks_.splice(dead_tasks_.end(), tasks); }

void World::flush_dead_tasks() {
  if (running_tasks_ != 0) return;
  // A dying task's frame may bury more tasks when its locals go; repeat until quiet.
  while (!dead_tasks_.empty()) {
    // The batch dies in a list of its own, so tasks buried by its destructors go to dead_tasks_
    // and not into the list being cleared.
    std::list<Task> batch = std::move(dead_tasks_);
    dead_tasks_.clear();
    batch.clear();
  }
}

// --- Focus and quit -----------------------------------------------------------------------------

// Every live object as weak handles: a handler may destroy or create objects meanwhile.
std::vector<Ref<GameObject>> World::snapshot() const {
  std::vector<Ref<GameObject>> out;
  for (auto& o : objects_)
    if (!o->pending_destroy_) out.emplace_back(o.get());
  return out;
}

void World::set_focus(bool focused) {
  // Refuses immediate loads and quits from a handler; destroy() only marks, so the object stays
  // valid through the inner loop.
  Walk walk(*this);
  focused_ = focused;
  for (const Ref<GameObject>& ref : snapshot())
    if (GameObject* o = ref.get(); o && !o->pending_destroy_ && o->active_in_hierarchy())
      for (size_t j = 0; j < o->components_.size(); ++j)
        if (!o->components_[j]->destroyed_) o->components_[j]->on_application_focus(focused);
}

void World::quit() {
  if (refuse_while_walking("quit")) return;
  Walk walk(*this);
  for (const Ref<GameObject>& ref : snapshot())
    if (GameObject* o = ref.get(); o && !o->pending_destroy_ && o->active_in_hierarchy())
      for (size_t j = 0; j < o->components_.size(); ++j)
        if (!o->components_[j]->destroyed_) o->components_[j]->on_application_quit();
  while (!objects_.empty()) destroy_now(*objects_.back());
  // Objects kept across loads are gone too, so no call has a target left; dropping the pending
  // load keeps a later step() from building a scene.
  scheduled_.clear();
  pending_load_.reset();
  flush_dead_tasks();
}

}  // namespace snowy
