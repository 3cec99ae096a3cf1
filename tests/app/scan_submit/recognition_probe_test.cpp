// The probe follows the recognition of the sheet the scene hands it, for its own life.

#include "app/scan_submit/recognition_probe.h"

#include <gtest/gtest.h>

#include "platform/core/world.h"
#include "platform/render/renderer.h"

namespace {

TEST(RecognitionProbe, FollowsItsSheetsRecognitionWhileItLives) {
  snowy::World world;
  auto& sheet = world.create("Sheet").add<SARF::SARF_ImageTargetBehaviour>();
  snowy::GameObject& probe_object = world.create("probe");
  auto& renderer = probe_object.add<snowy::MeshRenderer>();
  renderer.set_enabled(false);
  auto& probe = probe_object.add<RecognitionProbe>();
  probe.target = &sheet;
  world.step(0.02);  // the probe starts

  sheet.RecognitionChanged.invoke({true, ""});
  EXPECT_TRUE(renderer.enabled());
  EXPECT_TRUE(probe.last().recognised);
  sheet.RecognitionChanged.invoke({false, SARF::kTrackingLimited});
  EXPECT_FALSE(renderer.enabled());
  EXPECT_EQ(probe.last().reason, SARF::kTrackingLimited);

  world.destroy(probe_object);
  world.step(0.02);
  sheet.RecognitionChanged.invoke({true, ""});  // nobody listens any more
  EXPECT_EQ(sheet.RecognitionChanged.listener_count(), 0u);
}

}  // namespace
