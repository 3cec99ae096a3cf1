/*
 * Enters the exhibition's component classes in the registry it is given; each call passes only the
 * type, so the name has to come from the class itself.
 */
#include "app/exhibition/components.h"

#include "app/exhibition/camera_controller.h"
#include "app/exhibition/camera_initialization_information.h"
#include "app/exhibition/exhibition_ui.h"
#include "app/exhibition/image_dynamic_update.h"
#include "app/exhibition/underwater_view_controller.h"
#include "app/exhibition/video_completion_event_detection.h"
#include "app/exhibition/virtual_display_selection_interface.h"
#include "platform/core/component_registry.h"

void register_exhibition_components(snowy::ComponentRegistry& classes) {
  classes.add<摄像头控制器>();
  classes.add<CameraInitializationInformation>();
  classes.add<ExhibitionUI>();
  classes.add<图片动态获取更新>();
  classes.add<水下画面控制器>();
  classes.add<VideoCompletionEventDetection>();
  classes.add<VirtualDisplaySelectionInterface>();
}
