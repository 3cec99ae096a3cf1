/*
 * Finds the colliders overlapping each trigger volume in a fixed step and tells the volume's
 * listeners what changed. The step gathers the current pairs, compares them with those kept in
 * contacts_ from the step before, and completes the list of reports before the first listener
 * runs. Scripted reports queued by report() follow through the same deliver(). Objects are held as
 * Refs and resolved again at delivery, since listeners may destroy them.
 */
#include "platform/physics/physics_system.h"

#include <algorithm>
#include <utility>

#include "platform/core/world.h"
#include "platform/physics/collider.h"

namespace snowy {
namespace {

bool counts(const Collider* c) { return c && c->is_active_and_enabled(); }

}  // namespace

PhysicsSystem::PhysicsSystem(World& world)
    : world_(world), fixed_hook_(world.on(Phase::fixed_step, [this] { fixed_step(); })) {}

PhysicsSystem::~PhysicsSystem() = default;

PhysicsSystem* PhysicsSystem::find(const World& world) { return world.system<PhysicsSystem>(); }

PhysicsSystem& PhysicsSystem::of(World& world) { return world.add_system<PhysicsSystem>(); }

PhysicsSystem& install_physics_system(World& world) { return PhysicsSystem::of(world); }

void PhysicsSystem::report(GameObject& volume, TriggerEventKind kind) {
  scripted_.push_back({Ref<GameObject>(volume), kind});
}

void PhysicsSystem::deliver(GameObject& volume, TriggerEventKind kind, Collider* other) {
  // The state is read just before each call, so a listener that an earlier one disabled is
  // skipped. One that is not a Component is called regardless.
  for (TriggerListener* listener : volume.get_all<TriggerListener>()) {
    auto* component = dynamic_cast<Component*>(listener);
    if (component && !component->is_active_and_enabled()) continue;
    switch (kind) {
      case TriggerEventKind::enter:
        listener->on_trigger_enter(other);
        break;
      case TriggerEventKind::stay:
        listener->on_trigger_stay(other);
        break;
      case TriggerEventKind::exit:
        listener->on_trigger_exit(other);
        break;
    }
  }
}

void PhysicsSystem::fixed_step() {
  std::vector<Collider*> colliders = world_.find_all<Collider>();
  std::erase_if(colliders, [](Collider* c) { return !c->enabled(); });

  // First what overlaps now, then the reports: a listener may move, switch or destroy colliders,
  // which the next step sees.
  std::vector<Contact> now;
  for (Collider* trigger : colliders) {
    if (!trigger->is_trigger) continue;
    for (Collider* other : colliders)
      if (!other->is_trigger && &other->object() != &trigger->object() && trigger->overlaps(*other))
        now.push_back({Ref<Collider>(trigger), Ref<Collider>(other)});
  }
  // Replaced before any listener runs, so contact_count() called from one already counts this
  // step's pairs.
  std::vector<Contact> before = std::exchange(contacts_, now);
  auto in = [](const std::vector<Contact>& list, const Contact& c) {
    return std::any_of(list.begin(), list.end(), [&](const Contact& x) {
      // A destroyed collider resolves to null and matches no pair in `now`, so its old pair
      // becomes an exit.
      return x.trigger.get() == c.trigger.get() && x.other.get() == c.other.get();
    });
  };

  struct Report {
    Ref<Collider> trigger;
    Ref<Collider> other;
    TriggerEventKind kind;
  };
  std::vector<Report> reports;
  // Exits go first: with A and B inside before, and B and C now, A's exit precedes B's stay and
  // C's enter.
  for (const Contact& c : before)
    if (counts(c.trigger.get()) && !in(now, c))
      reports.push_back({c.trigger, c.other, TriggerEventKind::exit});
  for (const Contact& c : now)
    reports.push_back(
        {c.trigger, c.other, in(before, c) ? TriggerEventKind::stay : TriggerEventKind::enter});

  for (const Report& r : reports) {
    Collider* trigger = r.trigger.get();
    if (!counts(trigger)) continue;  // an earlier listener switched the volume off
    deliver(trigger->object(), r.kind, r.other.get());
  }

  // Emptying the queue first keeps this loop valid when a listener calls report(): that entry
  // waits for the next step, while one queued during the collider reports above still goes out
  // now.
  std::vector<Scripted> scripted = std::exchange(scripted_, {});
  for (const Scripted& s : scripted)
    if (GameObject* volume = s.volume.get(); volume && volume->active_in_hierarchy())
      deliver(*volume, s.kind, nullptr);
}

}  // namespace snowy
