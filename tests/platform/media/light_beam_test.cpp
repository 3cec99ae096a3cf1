/*
 * Checks that a LightBeam switches the renderers on its own object and on a child object, and
 * writes its computed colour to their materials. The fixture builds both renderers before adding
 * the beam, so they exist when it wakes. Tests then change the beam's state and read the renderers
 * straight away, often without stepping a frame.
 */
#include "platform/media/light_beam.h"

#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"
#include "tests/support/world_test.h"

namespace snowy {
namespace {

// A beam object with a cone of its own and a glow below it, both drawn with one material.
class LightBeamTest : public testing::WorldTest {
 protected:
  LightBeamTest() {
    GameObject& object = world().create("Beam");
    cone_ = &add_renderer(object);
    glow_ = &add_renderer(world().create("Glow", &object));
    beam_ = &object.add<LightBeam>();
  }
  MeshRenderer& add_renderer(GameObject& object) {
    object.add<MeshFilter>().set_shared_mesh(Mesh::make_quad());
    auto& renderer = object.add<MeshRenderer>();
    renderer.set_shared_material(shared_);
    return renderer;
  }
  bool shown() const { return cone_->enabled() && glow_->enabled(); }
  // Not the opposite of shown(): with just one renderer enabled both return false, so a
  // half-switched beam fails either check.
  bool hidden() const { return !cone_->enabled() && !glow_->enabled(); }

  std::shared_ptr<Material> shared_ = make_material(Shader::standard);
  MeshRenderer* cone_ = nullptr;
  MeshRenderer* glow_ = nullptr;
  LightBeam* beam_ = nullptr;
};

TEST_F(LightBeamTest, ItsRenderersShowOnlyWhileTheBeamIsOn) {
  beam_->set_enabled(false);  // switched off in the scene
  frame();
  EXPECT_TRUE(hidden());
  beam_->set_enabled(true);
  // No frame is stepped in between: enabling and activating take effect within the call.
  EXPECT_TRUE(shown());
  EXPECT_EQ(glow_->material()->main_color(), beam_->effective_color());
  beam_->object().set_active(false);
  EXPECT_TRUE(hidden());
  beam_->object().set_active(true);
  EXPECT_TRUE(shown());
}

TEST_F(LightBeamTest, LookFollowsColourModeAndIntensity) {
  frame();
  beam_->color = {1, 1, 1, 1};
  beam_->gradient_color = {1, 0, 0, 1};
  beam_->set_global_intensity(8);
  EXPECT_EQ(beam_->effective_color(), (Color{1, 1, 1, 1}));
  beam_->set_color_mode(LightBeam::ColorMode::gradient);
  beam_->set_global_intensity(4);
  // The midpoint of white and red is (1, 0.5, 0.5); intensity 4 is half of the 8 that gave full
  // white, which halves it to (0.5, 0.25, 0.25). Alpha is not scaled.
  EXPECT_EQ(beam_->effective_color(), (Color{0.5f, 0.25f, 0.25f, 1}));
  EXPECT_EQ(cone_->material()->main_color(), beam_->effective_color());
  // Switched off, the look is kept for the next time it is on.
  beam_->set_enabled(false);
  beam_->set_global_intensity(8);
  beam_->set_enabled(true);
  EXPECT_EQ(cone_->material()->main_color(), (Color{1, 0.5f, 0.5f, 1}));
}

}  // namespace
}  // namespace snowy
