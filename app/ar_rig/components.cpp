/*
 * Hands the component classes of the AR rig to the registry the caller passes in, one add call for
 * each class, and keeps no state of its own. Each class is a template argument here, which is why
 * its header is included. The calls stand in alphabetical order, and no class registers itself.
 */
#include "app/ar_rig/components.h"

#include "app/ar_rig/camera_light_estimate.h"
#include "app/ar_rig/device_orientation.h"
#include "app/ar_rig/game_get_color_updata.h"
#include "app/ar_rig/pause_capture_while_lost.h"
#include "app/ar_rig/rc_change_color.h"
#include "app/ar_rig/rc_get_texture.h"
#include "app/ar_rig/region_capture.h"
#include "app/ar_rig/render_texture_camera.h"
#include "app/ar_rig/sarf_image_target_behaviour.h"
#include "app/ar_rig/sarf_image_target_manager.h"
#include "app/ar_rig/sheet_light_correction.h"
#include "platform/core/component_registry.h"

void register_ar_rig_components(snowy::ComponentRegistry& classes) {
  classes.add<CameraLightEstimate>();
  classes.add<DeviceOrientation>();
  classes.add<GameGetColorUpdata>();
  classes.add<PauseCaptureWhileLost>();
  classes.add<RC_Change_Color>();
  classes.add<RC_Get_Texture>();
  classes.add<RegionCapture>();
  classes.add<RenderTextureCamera>();
  classes.add<SARF::SARF_ImageTargetBehaviour>();
  classes.add<SARF::SARF_ImageTargetManager>();
  classes.add<SheetLightCorrection>();
}
