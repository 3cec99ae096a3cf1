/*
 * Adds the component classes of the first screens to the registry that the caller passes in.
 */
#include "app/first_screens/components.h"

#include "app/first_screens/control.h"
#include "app/first_screens/enter_arui_controller.h"
#include "app/first_screens/enter_arui_controller1.h"
#include "app/first_screens/launch_screen.h"
#include "app/first_screens/obb_extractor.h"
#include "app/first_screens/set_auto_orthographic_size.h"
#include "app/first_screens/smooth_camera_orbit.h"
#include "app/first_screens/switch_scene_into_ar.h"
#include "platform/core/component_registry.h"

// A new class needs both its header above and a line here; the list is kept in alphabetical order,
// and no instance is made by this function.
void register_first_screens_components(snowy::ComponentRegistry& classes) {
  classes.add<Control>();
  classes.add<EnterAruiController>();
  classes.add<EnterAruiController1>();
  classes.add<LaunchScreen>();
  classes.add<ObbExtractor>();
  classes.add<SetAutoOrthographicSize>();
  classes.add<SmoothCameraOrbit>();
  classes.add<SwitchSceneIntoAr>();
}
