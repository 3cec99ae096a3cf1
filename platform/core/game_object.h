#pragma once
// GameObject: a named node of the scene with a transform, components, tasks and scheduled calls.
// The World owns every object; hand out Ref<GameObject> to anything that may outlive it.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/task.h"

namespace snowy {

class World;

class GameObject : public Lived {
 public:
  GameObject(World& world, std::string name);
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject() override;

  World& world() const { return *world_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer & 31; }

  // --- Activation ----------------------------------------------------------------------------
  bool active_self() const { return active_; }
  bool active_in_hierarchy() const;
  // Activating wakes and enables components of this object and its active children;
  // deactivating disables them and ends their tasks.
  void set_active(bool active);
  bool pending_destroy() const { return pending_destroy_; }

  // --- Transform -----------------------------------------------------------------------------
  Vec3 local_position;
  Quat local_rotation;
  Vec3 local_scale{1, 1, 1};

  Mat4 local_matrix() const;
  Mat4 local_to_world() const;
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossy_scale() const;
  void set_position(const Vec3& world_position);
  void set_rotation(const Quat& world_rotation);
  Vec3 local_euler_angles() const { return local_rotation.to_euler(); }
  void set_local_euler_angles(const Vec3& degrees) { local_rotation = Quat::euler(degrees); }
  Vec3 transform_point(const Vec3& local_point) const {
    return local_to_world().transform_point(local_point);
  }

  // --- Hierarchy -----------------------------------------------------------------------------
  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  // keep_world_pose: adjust local values so that the world pose stays; else keep local values.
  void set_parent(GameObject* parent, bool keep_world_pose = true);
  // Direct child with that name, active or not; nullptr when there is none.
  GameObject* child(const std::string& name) const;
  // A path of child names separated by '/', searched level by level; nullptr when missing.
  GameObject* find_path(const std::string& path) const;

  // --- Components ----------------------------------------------------------------------------
  template <class T, class... A>
  T& add(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *c;
    attach(std::move(c));
    return ref;
  }
  // The first component of type T (or derived) on this object, or nullptr.
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_all() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
    return out;
  }
  // The first T on this object or, depth first, its children (inactive ones only if asked).
  template <class T>
  T* get_in_children(bool include_inactive = false) const {
    if (auto* t = get<T>()) return t;
    for (GameObject* c : children_)
      if (include_inactive || c->active_self())
        if (auto* t = c->get_in_children<T>(include_inactive)) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the named operation on the first component that exposes it; false when none does.
  bool call(const std::string& operation, const OperationArgs& args = {});

  // --- Tasks and scheduled calls -------------------------------------------------------------
  // Runs the task up to its first suspension now; it then belongs to this object and ends with
  // it (destroyed, or made inactive). A task started on an inactive object (or one about to be
  // destroyed) does not run; its handle reads as not running.
  TaskHandle start_task(Task task);
  // Stops every task of this object (also from inside one of them: see TaskHandle::stop).
  void stop_all_tasks();
  size_t running_task_count() const;
  // Calls the named operation `delay` seconds from now, unless this object is gone by then.
  void schedule(const std::string& operation, double delay);
  void cancel_scheduled(const std::string& operation = "");

  // Keep this (root) object when another scene is loaded.
  void keep_across_loads() { kept_across_loads_ = true; }
  bool kept_across_loads() const { return kept_across_loads_; }

 private:
  friend class World;
  friend class Component;
  friend class TaskHandle;
  void bury_task(TaskState& state);
  void attach(std::unique_ptr<Component> component);
  void wake_components();
  void propagate_active(bool now_active);
  void end_tasks();
  void collect_finished_tasks();

  World* world_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_ = true;
  bool pending_destroy_ = false;
  bool kept_across_loads_ = false;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  std::list<Task> tasks_;
};

}  // namespace snowy
