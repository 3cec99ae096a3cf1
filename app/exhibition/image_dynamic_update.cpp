/*
 * Each lap end disables the animator on this object and leaves the restart to a task of the ride
 * screen, so without a screen nothing here sets the train going again.
 */
#include "app/exhibition/image_dynamic_update.h"

#include "app/exhibition/exhibition_ui.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/media/animator.h"
#include "platform/services/services.h"

图片动态获取更新::图片动态获取更新() {
  expose("UpdateImage", [this] { UpdateImage(); });
}

void 图片动态获取更新::declare_fields(snowy::Fields& fields) { fields.add("圈数", 圈数); }

void 图片动态获取更新::UpdateImage() {
  if (object().tag() != kTag) return;
  snowy::Log& log = *snowy::services(world()).log;
  ExhibitionUI* screen = world().find_first<ExhibitionUI>();
  auto halt = [this] {
    if (auto* ride = object().get<snowy::Animator>()) ride->set_enabled(false);
  };
  if (圈数 == 2) {
    log.error("跑满了2圈，更换贴图");
    // Restarting at 1 rather than 0 gives a fetch every second lap: from the initial 2 the counter
    // reads 2, 1, 2, 1.
    圈数 = 1;
    halt();
    if (screen) start_task(screen->ImageGet());
  } else {
    log.error("当前已经跑了：" + std::to_string(圈数));
    // Counting on past the 32-bit range wraps, as the counter's type does.
    圈数 = static_cast<int32_t>(static_cast<uint32_t>(圈数) + 1u);
    halt();
  }
  if (screen) {
    start_task(screen->场景动画延时(kNextDepartureSeconds));
  } else {
    log.error("图片动态获取更新: the scene has no ride screen");
  }
}
