/*
 * Passes one caller-owned registry by reference to a registration function per component family,
 * in two independent groups, engine and app; no state is kept here.
 */
#include "scenes/components.h"

#include "app/ar_experience/components.h"
#include "app/ar_rig/components.h"
#include "app/exhibition/components.h"
#include "app/first_screens/components.h"
#include "app/home/components.h"
#include "app/scan_submit/components.h"
#include "app/state/components.h"
#include "platform/ar/components.h"
#include "platform/core/component_registry.h"
#include "platform/media/components.h"
#include "platform/physics/components.h"
#include "platform/render/components.h"
#include "platform/ui/components.h"

// A new engine family needs its own call here, or this function never hands it the registry.
void register_platform_components(snowy::ComponentRegistry& classes) {
  snowy::register_render_components(classes);
  snowy::register_media_components(classes);
  snowy::register_physics_components(classes);
  snowy::ar::register_ar_components(classes);
  snowy::register_ui_components(classes);
}

// These calls are unqualified, and the argument's type also brings namespace snowy into the
// lookup, so a same-named function there with the same parameter would make a call ambiguous.
void register_app_components(snowy::ComponentRegistry& classes) {
  register_state_components(classes);
  register_ar_rig_components(classes);
  register_first_screens_components(classes);
  register_home_components(classes);
  register_scan_submit_components(classes);
  register_ar_experience_components(classes);
  register_exhibition_components(classes);
}
