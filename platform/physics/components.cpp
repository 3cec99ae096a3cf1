/*
 * Adds the concrete collider shapes to the caller's component registry.
 */
#include "platform/physics/components.h"

#include "platform/core/component_registry.h"
#include "platform/physics/collider.h"

namespace snowy {

void register_physics_components(snowy::ComponentRegistry& classes) {
  // Collider itself is abstract, so it is not added.
  classes.add<BoxCollider>();
  classes.add<SphereCollider>();
}

}  // namespace snowy
