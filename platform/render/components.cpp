/*
 * Adds the camera and mesh component classes to the caller's registry, keeping no state here, so
 * each registry needs its own call.
 */
#include "platform/render/components.h"

#include "platform/core/component_registry.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"

namespace snowy {

void register_render_components(snowy::ComponentRegistry& classes) {
  classes.add<Camera>();
  classes.add<MeshFilter>();
  classes.add<MeshRenderer>();
  classes.add<SkinnedMeshRenderer>();
}

}  // namespace snowy
