/*
 * Checks that a train's lights switch together as one group, and that a tinted object takes its
 * start colour and then each colour asked for. The fixture builds a train with two lamps and two
 * beams that all begin with one shared material, enters them in the component's two lists, and
 * lets a frame pass before the test body runs. The tests then call the operations directly or by
 * name through the object, and compare materials and beams with the expected state.
 */
#include "app/ar_rig/game_get_color_updata.h"

#include <gtest/gtest.h>

#include "app/ar_rig/rc_change_color.h"
#include "platform/core/game_object.h"
#include "platform/media/light_beam.h"
#include "platform/render/renderer.h"
#include "tests/support/ar_test_world.h"

namespace {

using snowy::GameObject;

class TrainLightsTest : public ar_test::TestWorld {
 protected:
  TrainLightsTest() {
    shared_ = snowy::make_material(snowy::Shader::standard);
    GameObject& train = world().create("Train");
    lights_ = &train.add<GameGetColorUpdata>();
    for (const char* name : {"Lamp1", "Lamp2"}) {
      GameObject& lamp = world().create(name, &train);
      lamp.add<snowy::MeshFilter>().set_shared_mesh(snowy::Mesh::make_box({1, 1, 1}));
      auto& r = lamp.add<snowy::MeshRenderer>();
      r.set_shared_material(shared_);
      lights_->Renderers.push_back(&r);
      GameObject& beam_object = world().create(std::string(name) + "Beam", &train);
      beam_object.add<snowy::MeshFilter>().set_shared_mesh(snowy::Mesh::make_quad());
      beam_object.add<snowy::MeshRenderer>().set_shared_material(shared_);
      auto& beam = beam_object.add<snowy::LightBeam>();
      // The beams start switched off, so the first check of the on and off test holds before any
      // operation has been called.
      beam.set_enabled(false);
      lights_->volumetricLights.push_back(&beam);
    }
    frame();
  }
  // The results are gathered with &= and no early return, so a single entry in the wrong state
  // makes the whole answer false.
  bool all(bool emission_on, bool beams_on) {
    bool ok = true;
    for (auto& r : lights_->Renderers)
      ok &= r->material()->is_keyword_enabled("_EMISSION") == emission_on;
    for (auto& b : lights_->volumetricLights) {
      ok &= b->enabled() == beams_on;
      ok &= b->object().get<snowy::MeshRenderer>()->enabled() == beams_on;  // the beam shows
    }
    return ok;
  }
  std::shared_ptr<snowy::Material> shared_;
  GameGetColorUpdata* lights_;
};

TEST_F(TrainLightsTest, OnAndOffSwitchEveryListedMaterialAndBeam) {
  EXPECT_TRUE(all(false, false));
  EXPECT_TRUE(lights_->object().call("打开车灯"));
  EXPECT_TRUE(all(true, true));
  lights_->打开车灯();  // twice is the same as once
  EXPECT_TRUE(all(true, true));
  EXPECT_FALSE(shared_->is_keyword_enabled("_EMISSION"));  // instances, not the shared material
  EXPECT_TRUE(lights_->object().call("关闭车灯"));
  EXPECT_TRUE(all(false, false));
}

TEST_F(TrainLightsTest, EntriesThatAreGoneAreSkipped) {
  // This leaves entry 0 of Renderers referring to a destroyed object. The beams hang under the
  // train and not under the lamp, so both are still alive.
  world().destroy(*lights_->Renderers[0]->object().parent()->child("Lamp1"));
  frame();
  lights_->打开车灯();
  EXPECT_TRUE(lights_->Renderers[1]->material()->is_keyword_enabled("_EMISSION"));
  EXPECT_TRUE(lights_->volumetricLights[0]->enabled());
}

TEST_F(TrainLightsTest, ChangeColorTintsBlueAtStartThenAsAsked) {
  GameObject& box = world().create("Box");
  box.add<snowy::MeshFilter>().set_shared_mesh(snowy::Mesh::make_box({1, 1, 1}));
  auto& r = box.add<snowy::MeshRenderer>();
  r.set_shared_material(shared_);
  box.add<RC_Change_Color>();
  frame();
  EXPECT_EQ(r.material()->main_color().to_rgba(), (snowy::Rgba{150, 150, 255, 255}));
  struct Case {
    const char* operation;
    snowy::Rgba colour;
  } cases[] = {{"ColorRed", {255, 150, 150, 255}},
               {"ColorGreen", {150, 255, 150, 255}},
               {"ColorBlue", {150, 150, 255, 255}}};
  // The operations run one after another on the same box, so each must replace the tint before it:
  // green after red has to give 150, 255, 150 with no red left.
  for (const Case& c : cases) {
    EXPECT_TRUE(box.call(c.operation));
    EXPECT_EQ(r.material()->main_color().to_rgba(), c.colour) << c.operation;
  }
  world().create("Bare").add<RC_Change_Color>();  // no renderer: nothing to tint, no harm
  frame();
}

}  // namespace
