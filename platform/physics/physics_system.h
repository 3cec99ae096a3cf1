#pragma once
// PhysicsSystem: trigger volumes of a World, checked once per fixed step.
//
// In each fixed step, for every trigger collider (Collider::is_trigger) that counts, the system
// finds the other colliders that overlap it now and compares them with the last step: a new one
// is reported as entering, one seen before as staying, one no longer there (moved away, disabled,
// deactivated or destroyed) as leaving. Reports go to the components of the volume's object that
// implement TriggerListener and are active and enabled, in component order. Only colliders that
// are not triggers themselves pass through a volume (volumes that touch do not see each other),
// and never one on the volume's own object.
//
// Scripted reports (`report`) stand in for a collider passing through: they are delivered in the
// next fixed step, after the checks of that step, with no collider behind them (`other` is
// nullptr). A collider destroyed while inside a volume leaves it with `other` nullptr too.
//
// Ownership: a World system (World::add_system), joined to the fixed-step phase; it dies with the
// World, after the last object. Requires: the main thread.

#include <memory>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/ref.h"

namespace snowy {

class Collider;
class GameObject;
class World;

enum class TriggerEventKind { enter, stay, exit };

class PhysicsSystem {
 public:
  explicit PhysicsSystem(World& world);
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;
  ~PhysicsSystem();

  // The World's physics system, made on first use.
  static PhysicsSystem& of(World& world);
  // The World's physics system, or nullptr when none is installed.
  static PhysicsSystem* find(const World& world);

  // One fixed step of trigger checks (see the file comment); called from the World's fixed step.
  void fixed_step();

  // In the next fixed step, tells the listeners of `volume` that a collider entered, stayed in
  // or left it.
  void report(GameObject& volume, TriggerEventKind kind);

  // Pairs (trigger, other) that overlapped at the last fixed step.
  size_t contact_count() const { return contacts_.size(); }

 private:
  struct Contact {
    Ref<Collider> trigger;
    Ref<Collider> other;
  };
  struct Scripted {
    Ref<GameObject> volume;
    TriggerEventKind kind;
  };
  void deliver(GameObject& volume, TriggerEventKind kind, Collider* other);

  World& world_;
  Connection fixed_hook_;
  std::vector<Contact> contacts_;
  std::vector<Scripted> scripted_;
};

// Installs the physics system on the World (idempotent) and returns it.
PhysicsSystem& install_physics_system(World& world);

}  // namespace snowy
