// The capture camera pauses while its sheet is lost, and only a camera the loss switched off
// comes back on.

#include "app/ar_rig/pause_capture_while_lost.h"

#include <gtest/gtest.h>

#include "platform/core/world.h"
#include "platform/render/camera.h"

namespace {

TEST(PauseCaptureWhileLost, OnlyACameraTheLossSwitchedOffComesBackOn) {
  struct Case {
    const char* what;
    bool on_before_loss;
    bool off_during_loss, on_after;
  };
  const Case cases[] = {
      {"a live camera pauses and resumes", true, true, true},
      {"a camera a photo switched off stays off", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    snowy::World world;
    auto& sheet = world.create("Sheet").add<SARF::SARF_ImageTargetBehaviour>();
    auto& camera = world.create("RenderTextureCamera").add<snowy::Camera>();
    auto& pause = sheet.object().add<PauseCaptureWhileLost>();
    pause.sheet = &sheet;
    pause.capture = &camera;
    // A step passes before any event is raised, so that the component has had its start by then.
    world.step(0.02);

    // Set after that step and before the loss, so the second case finds the camera already off, as
    // a photo would leave it.
    camera.set_enabled(c.on_before_loss);
    sheet.FindLost.invoke();
    // The camera is off during the loss in both cases, so only the check after FindEvent tells
    // them apart.
    EXPECT_EQ(!camera.enabled(), c.off_during_loss);
    sheet.FindEvent.invoke();
    EXPECT_EQ(camera.enabled(), c.on_after);
    EXPECT_FALSE(pause.paused());
  }
}

}  // namespace
