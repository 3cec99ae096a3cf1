#pragma once
// Colliders: the shapes the physics knows (boxes and spheres), and trigger volumes made of them.
//
// A collider counts while it is enabled on an object active in the hierarchy. Its shape lies in
// its object's space: `center` and the box size or sphere radius are scaled, turned and moved by
// the object's world pose (a sphere takes the largest of the three scale factors). A collider
// with `is_trigger` set is a trigger volume: the physics reports to the components of its object
// every other collider that enters it, stays in it and leaves it (see PhysicsSystem).

#include <string_view>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace snowy {

class Fields;

class Collider : public Component {
 public:
  // --- Scene values ----------------------------------------------------------------------------
  bool is_trigger = false;
  Vec3 center;  // in the object's space

  // True when the two shapes share a point, in the world poses of their objects now.
  virtual bool overlaps(const Collider& other) const = 0;
  // `isTrigger` and `center`.
  void declare_fields(Fields& fields) override;
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1, 1, 1};  // edge lengths in the object's space

  static constexpr std::string_view kClassName = "BoxCollider";
  bool overlaps(const Collider& other) const override;
  void declare_fields(Fields& fields) override;  // and `size`
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;  // in the object's space

  static constexpr std::string_view kClassName = "SphereCollider";
  bool overlaps(const Collider& other) const override;
  void declare_fields(Fields& fields) override;  // and `radius`
};

// What a component of a trigger volume's object implements to hear about the colliders that pass
// through the volume. Called in the fixed step in which the physics sees the change; `other` is
// the collider concerned, or nullptr for a report that a script or a test made (no collider
// exists behind it).
class TriggerListener {
 public:
  virtual ~TriggerListener() = default;
  // The first fixed step in which `other` overlaps the volume.
  virtual void on_trigger_enter(Collider* /*other*/) {}
  // Every later fixed step in which it still overlaps.
  virtual void on_trigger_stay(Collider* /*other*/) {}
  // The first fixed step in which it no longer overlaps, or no longer counts (disabled,
  // deactivated or destroyed).
  virtual void on_trigger_exit(Collider* /*other*/) {}
};

}  // namespace snowy
