/*
 * Turns a trigger entry into overlay calls on the first ExhibitionUI in the world; two independent
 * texts choose the calls, and the two flags are passed on unchanged.
 */
#include "app/exhibition/camera_controller.h"

#include "app/exhibition/exhibition_ui.h"
#include "platform//core/fields.h"
#include "platform/core/world.h"
#include "platform/services/services.h"

void 摄像头控制器::declare_fields(snowy::Fields& fields) {
  fields.add("摄像头开关", 摄像头开关);
  fields.add("水下效果", 水下效果);
  fields.add("状态", 状态);
  fields.add("隧道中的状态", 隧道中的状态);
}

void 摄像头控制器::on_trigger_enter(snowy::Collider*) {
  ExhibitionUI* screen = world().find_first<ExhibitionUI>();
  if (!screen) return;
  // Other texts leave the underwater overlay as it is, while the tunnel part below acts on every
  // entry.
  if (状态 == "进入水里" || 状态 == "离开水") screen->水下效果(水下效果);
  if (隧道中的状态 == "隧道进入水中")
    screen->GIF_进水面(摄像头开关);
  else if (隧道中的状态 == "从水中离开")
    screen->GIF_出水面(摄像头开关);
  else
    screen->GIF_都不可见();
}
