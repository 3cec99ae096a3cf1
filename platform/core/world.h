#pragma once
// World: the engine's scene graph, its systems and the frame loop.
//
// A frame (step) runs its phases in this order; in each, the components' hook runs first, then
// the systems that joined the phase (World::on), in the order they joined:
//   fixed_step    fixed_update() and the fixed-step systems (trigger volumes), as many fixed
//                 steps as the elapsed time needs
//   input         the input fed since the last frame becomes this frame's (Input), queued
//                 actions run, then input systems (gestures, the AR session's camera frame)
//   (start)       start() of components new since the last frame
//   update        update(), then update systems (media)
//   (calls)       scheduled calls that are due
//   tasks         tasks waiting for a frame, for seconds or for a condition, then task systems
//   late_update   late_update(), then late systems
//   render        render systems (cameras: before-render notification, render)
//   gui           on_gui(), then the GUI pass systems
//   end_of_frame  tasks waiting for the end of the frame, then end-of-frame systems (a window
//                 presents)
//   (flush)       deferred destroys and the scene load that was asked for during the frame
//
// Ownership: the World owns every object, the scene registry and its systems; everything else
// holds Refs. Systems are made before the first scene and destroyed after the last object.
// Requires: used from one thread only (the main thread).

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/core/component_registry.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/input.h"
#include "platform/core/screen.h"

namespace snowy {

using SceneBuilder = std::function<void(World&)>;

// The phases of a frame that systems join (see the file comment for when each runs).
enum class Phase { fixed_step, input, update, tasks, late_update, render, gui, end_of_frame };
inline constexpr size_t kPhaseCount = 8;

class World {
 public:
  World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  // Destroys every object (without quit notifications), then the systems, last added first.
  ~World();

  Input& input() { return input_; }
  const Input& input() const { return input_; }
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  // The component classes this World knows by name (scene data, scripts, `@CLASS`); whoever
  // assembles the World registers them, before the first scene.
  ComponentRegistry& component_classes() { return component_classes_; }
  const ComponentRegistry& component_classes() const { return component_classes_; }

  // --- Objects -------------------------------------------------------------------------------
  // A new active object at the root (or under parent). Created while a scene is being built,
  // its components wake after the whole scene exists; created later, they wake at once.
  GameObject& create(std::string name, GameObject* parent = nullptr);
  // Destroys the object and its children at the end of the frame (deferred).
  void destroy(GameObject& object);
  // The first active object with that name, in creation order; nullptr when none.
  GameObject* find(const std::string& name) const;
  // Any object (active or not) with that name.
  GameObject* find_including_inactive(const std::string& name) const;
  GameObject* find_with_tag(const std::string& tag) const;
  std::vector<GameObject*> objects() const;  // all live objects, creation order

  // The first component of type T on an active object; and all of them.
  template <class T>
  T* find_first() const {
    for (auto& o : objects_)
      if (!o->pending_destroy_ && o->active_in_hierarchy())
        if (T* t = o->get<T>()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> find_all() const {
    std::vector<T*> out;
    for (auto& o : objects_)
      if (!o->pending_destroy_ && o->active_in_hierarchy())
        for (T* t : o->get_all<T>()) out.push_back(t);
    return out;
  }

  // --- Scenes --------------------------------------------------------------------------------
  void register_scene(int build_index, std::string name, SceneBuilder builder);
  bool has_scene(int build_index) const;
  bool has_scene(const std::string& name) const;
  // Asks for a scene load at the end of this frame; the last request of a frame wins.
  // False (and a diagnostic) for a scene that is not registered.
  bool load_scene(int build_index);
  bool load_scene(const std::string& name);
  // Loads at once; for the platform's launch and for tests between frames. Refused (false and a
  // diagnostic) while the World walks its objects: inside a frame, a task, a scene build or a
  // notification, where it would free objects still being walked; use load_scene there.
  bool load_scene_now(int build_index);
  bool load_scene_now(const std::string& name);
  // While `hold` answers true for the scene asked for, its load waits: the request stays and is
  // asked about again at the end of each frame (a later request still replaces it). For a
  // platform whose scenes' files may arrive after the app started. Loads at once
  // (load_scene_now) are not held. An empty function holds nothing.
  void hold_scene_loads(std::function<bool(const std::string& scene)> hold) {
    hold_load_ = std::move(hold);
  }
  int active_scene_index() const { return active_index_; }
  const std::string& active_scene_name() const { return active_name_; }

  // --- Frame loop ----------------------------------------------------------------------------
  void step(double delta_seconds);
  double time() const { return time_; }              // seconds since the world began
  double delta_time() const { return delta_time_; }  // seconds of the current frame
  uint64_t frame_count() const { return frame_; }    // frames begun so far
  double fixed_delta_time() const { return fixed_delta_; }

  // Focus lost/regained and quit: told to every active component at once.
  void set_focus(bool focused);
  bool focused() const { return focused_; }
  // Tells every component that the application quits, then destroys every object. Between
  // frames only: refused with a diagnostic where load_scene_now is.
  void quit();

  // --- Systems -------------------------------------------------------------------------------
  // Makes the World's system of type T (render, AR session, physics, media, a GUI pass, a
  // window's host) and keeps it until the World ends, after its last object. T is built from
  // (World&, args...) when it takes them, else from (args...). One system per type: when one
  // exists already it is returned and the arguments are unused.
  template <class T, class... Args>
  T& add_system(Args&&... args);
  // The World's system of exactly type T, or nullptr.
  template <class T>
  T* system() const;

  // Joins a phase of every frame: `hook` runs in that phase after the components' hook, in
  // joining order, until the connection goes (a system keeps it as a member). A hook joined
  // while its phase runs first runs in the next frame.
  [[nodiscard]] Connection on(Phase phase, std::function<void()> hook);

  // Messages of the engine itself (an unknown scene, a refused call, a task ended by an
  // exception); the device wires it to the log at error level. Without it they go to stderr.
  std::function<void(const std::string&)> diagnostics;
  void report(const std::string& message);
  // After a scene's builder made its objects and before any of them wakes: scene data set from
  // outside (the simulator's `set`) is applied here.
  Event<> scene_built;

  // --- Internal, used by GameObject ----------------------------------------------------------
  void schedule_call(GameObject& target, const std::string& operation, double delay);
  void cancel_calls(GameObject& target, const std::string& operation);
  void bury_tasks(std::list<Task>&& tasks);
  bool building_scene() const { return building_; }
  // A task slice begins and ends (Task::start and the task phases): its frame is not freed.
  void enter_task() { ++running_tasks_; }
  void leave_task() { --running_tasks_; }
  // Held while component code runs or the objects are walked (a frame, a hook called from
  // outside one, a scene build, a notification, teardown): immediate loads and quits are
  // refused meanwhile.
  class Walk {
   public:
    explicit Walk(World& world) : world_(world) { ++world_.walking_; }
    ~Walk() { --world_.walking_; }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

   private:
    World& world_;
  };

 private:
  struct Scene {
    int index;
    std::string name;
    SceneBuilder builder;
  };
  struct ScheduledCall {
    double due;
    uint64_t seq;
    Ref<GameObject> target;
    std::string operation;
  };
  const Scene* scene_by_index(int index) const;
  const Scene* scene_by_name(const std::string& name) const;
  void perform_load(const Scene& scene);
  void destroy_now(GameObject& object);
  void flush_destroys();
  void run_fixed_steps();
  void run_starts();
  void run_components(void (Component::*hook)());
  void run_scheduled_calls();
  void run_tasks(bool end_of_frame);
  void flush_dead_tasks();
  // True while objects are being walked (a frame, a task slice, a scene build, a notification
  // or teardown); `what` names the refused call in the diagnostic.
  bool refuse_while_walking(const char* what);
  std::vector<Ref<GameObject>> snapshot() const;

  struct SystemSlot {
    std::type_index type;
    std::shared_ptr<void> instance;
  };
  void run_phase(Phase phase) { phases_[static_cast<size_t>(phase)].invoke(); }

  std::array<Event<>, kPhaseCount> phases_;
  std::vector<SystemSlot> systems_;  // after phases_: the systems' hooks go before the events
  Input input_;
  Screen screen_;
  ComponentRegistry component_classes_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Scene> scenes_;
  std::optional<Scene> pending_load_;
  std::function<bool(const std::string&)> hold_load_;
  std::vector<GameObject*> pending_destroy_;
  std::vector<ScheduledCall> scheduled_;
  std::list<Task> dead_tasks_;
  uint64_t call_seq_ = 0;
  int active_index_ = -1;
  std::string active_name_;
  double time_ = 0, delta_time_ = 0, fixed_delta_ = 0.02, fixed_accumulator_ = 0;
  uint64_t frame_ = 0;
  bool focused_ = true;
  bool building_ = false;
  int running_tasks_ = 0;
  int walking_ = 0;  // see Walk
};

template <class T, class... Args>
T& World::add_system(Args&&... args) {
  if (T* existing = system<T>()) return *existing;
  std::shared_ptr<T> made;
  if constexpr (std::is_constructible_v<T, World&, Args...>)
    made = std::make_shared<T>(*this, std::forward<Args>(args)...);
  else
    made = std::make_shared<T>(std::forward<Args>(args)...);
  T& ref = *made;
  systems_.push_back({std::type_index(typeid(T)), std::move(made)});
  return ref;
}

template <class T>
T* World::system() const {
  for (const SystemSlot& s : systems_)
    if (s.type == std::type_index(typeid(T))) return static_cast<T*>(s.instance.get());
  return nullptr;
}

}  // namespace snowy
