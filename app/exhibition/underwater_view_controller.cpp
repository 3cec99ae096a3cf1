/*
 * Passes the volume's flag to the ride screen on each stay callback and the opposite on exit,
 * looking the screen up anew each time and doing nothing without one.
 */
#include "app/exhibition/underwater_view_controller.h"

#include "app/exhibition/exhibition_ui.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/services/services.h"

void 水下画面控制器::declare_fields(snowy::Fields& fields) { fields.add("水下效果", 水下效果); }

void 水下画面控制器::on_trigger_stay(snowy::Collider*) {
  if (ExhibitionUI* screen = world().find_first<ExhibitionUI>()) screen->水下效果(水下效果);
}

void 水下画面控制器::on_trigger_exit(snowy::Collider*) {
  snowy::services(world()).log->error("相机离开");
  if (ExhibitionUI* screen = world().find_first<ExhibitionUI>()) screen->水下效果(!水下效果);
}
