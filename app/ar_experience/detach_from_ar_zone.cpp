#include "app/ar_experience/detach_from_ar_zone.h"

#include "platform/core/fields.h"

namespace {
// The train's fixed local rotation on its home parent after a re-positioning, degrees.
constexpr snowy::Vec3 kRepositionedAngles{0, -90, 0};
}  // namespace

脱离AR识别区::脱离AR识别区() {
  expose("重新定位", [this] { start_task(重新定位()); });
}

void 脱离AR识别区::declare_fields(snowy::Fields& fields) {
  fields.add("Parent", Parent);
  fields.add("雪夜快线", 雪夜快线);
  fields.add("Point", Point);
  fields.add("StartScale", StartScale);
}

void 脱离AR识别区::start() { start_task(start_step()); }

snowy::Task 脱离AR识别区::start_step() {
  Parent = &object();
  雪夜快线 = object().child(kTrainName);
  // Without its train the component has nothing to keep on screen.
  if (!雪夜快线) co_return;
  StartScale = 雪夜快线->local_scale;
  Point = 雪夜快线->local_position;
  co_await snowy::seconds(kDetachDelaySeconds);
  detach_train();
}

snowy::Task 脱离AR识别区::重新定位() { return reposition(snowy::Ref<脱离AR识别区>(this)); }

// A task of whoever starts it, so it keeps a weak reference and checks it after every wait.
snowy::Task 脱离AR识别区::reposition(snowy::Ref<脱离AR识别区> self) {
  if (!self || !self->Parent || !self->雪夜快线) co_return;
  snowy::GameObject& train = *self->雪夜快线;
  train.set_parent(self->Parent.get(), true);
  train.local_scale = self->StartScale;
  train.local_position = self->Point;
  train.set_local_euler_angles(kRepositionedAngles);
  co_await snowy::seconds(kDetachDelaySeconds);
  if (self) self->detach_train();
}

void 脱离AR识别区::detach_train() {
  if (snowy::GameObject* train = 雪夜快线.get(); train && !train->pending_destroy())
    train->set_parent(nullptr, true);
}
