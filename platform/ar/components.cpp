/*
 * Adds the four AR component classes to the registry it is given, so that they can be found there
 * by name.
 */
#include "platform/ar/components.h"

#include "platform/ar/background_plane.h"
#include "platform/ar/camera_background.h"
#include "platform/ar/tracked_image.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/component_registry.h"

namespace snowy::ar {

void register_ar_components(snowy::ComponentRegistry& classes) {
  classes.add<BackgroundPlane>();
  classes.add<CameraBackground>();
  classes.add<TrackedImage>();
  classes.add<TrackedImageManager>();
}

}  // namespace snowy::ar
