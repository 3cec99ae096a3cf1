/*
 * Builds the AR rig from the assets in a test world and checks how its parts fit together, from
 * the sheet and its colouring area through the capture camera to the train. Scales, bounds and
 * texture coordinates are read off the built objects and compared with the sheet's description and
 * the train's constants. Where a result depends on updates, frames are run first; the mesh test
 * needs no rig at all. The last test asks for a sheet that does not exist and checks what is left
 * of the rig.
 */
#include "scenes/ar_scene.h"

#include <gtest/gtest.h>

#include "app/ar_rig/game_get_color_updata.h"
#include "app/ar_rig/rc_get_texture.h"
#include "app/ar_rig/region_capture.h"
#include "app/ar_rig/render_texture_camera.h"
#include "platform/core/game_object.h"
#include "platform/media/light_beam.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"
#include "tests/support/ar_test_world.h"

namespace {

using snowy::GameObject;
const std::string kAssets = SNOWY_SOURCE_DIR "/assets";

class ArSceneTest : public ar_test::TestWorld {};

TEST_F(ArSceneTest, TheRigHoldsTheCaptureChainAndTheTrain) {
  ArRig rig = build_ar_rig(world(), kAssets);
  // Stops the test here, since the pointers of the rig are followed below without further checks.
  ASSERT_TRUE(rig.ok()) << rig.sheet.error;
  EXPECT_EQ(world().find("ARCamera"), rig.ar_camera);
  ASSERT_TRUE(rig.sheet_target->child("Image"));
  EXPECT_EQ(rig.sheet_target->child("target"), rig.content);
  EXPECT_EQ(rig.region->parent(), rig.content);
  EXPECT_EQ(rig.region->layer(), ar_scene::kRegionLayer);
  // The region is a square grid with the same number of vertices along both sides, hence the
  // product.
  EXPECT_EQ(rig.region->get<snowy::MeshFilter>()->shared_mesh()->vertex_count(),
            size_t(ar_scene::kRegionGridVertices * ar_scene::kRegionGridVertices));
  GameObject* holder = rig.region->child("RenderTextureCamera");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->get<RenderTextureCamera>(), rig.render_texture_camera);
  // The picture takes the colouring area's aspect.
  const auto& area = rig.sheet.description.colouring_area;
  const snowy::Vec3 scale = holder->lossy_scale();
  // Lossy scale takes in the scales of the parents, so this compares the final shape of the
  // picture, not the holder's own setting.
  EXPECT_NEAR(scale.x / scale.y, double(area.width) / area.height, 1e-4);
  EXPECT_EQ(rig.train.root->get<RC_Get_Texture>()->RenderCamera.get(), rig.capture_camera);
  EXPECT_FALSE(rig.lights->Renderers.empty());
  EXPECT_FALSE(rig.lights->volumetricLights.empty());
  // The bounds are in mesh units; multiplied by the root's scale s they can be compared with sizes
  // on the sheet.
  const snowy::Vec3 lo = rig.train.body->render_mesh()->bounds_min();
  const snowy::Vec3 hi = rig.train.body->render_mesh()->bounds_max();
  const float s = rig.train.root->local_scale.x;
  // The train stands within the colouring area, its proportions kept.
  const float area_width = rig.sheet.description.width_m * float(area.width) /
                           float(rig.sheet.reference.picture->width());
  // Ratio of the built train to its default length. At half the default length fit is 0.5, and the
  // expected sizes and their tolerances halve with it.
  const float fit = train_length_for(rig.sheet) / kTrainDefaultLength;
  EXPECT_NEAR(train_length_for(rig.sheet), ar_scene::kTrainShareOfArea * area_width, 1e-5);
  EXPECT_NEAR((hi.x - lo.x) * s, kTrainSize.x * fit, 0.01 * fit);
  // Height counts from the local y = 0, not from lo.y as the length does from lo.x.
  EXPECT_NEAR(hi.y * s, kTrainSize.y * fit, 0.005 * fit);
  EXPECT_LT((hi.x - lo.x) * s, area_width);

  frame();  // nothing shows before the sheet is found
  EXPECT_FALSE(rig.content->active_self());
}

// A soft dark ellipse lies on the paper under the train, darkening the camera image.
TEST_F(ArSceneTest, TheTrainHasASoftContactShadowOnThePaper) {
  ArRig rig = build_ar_rig(world(), kAssets);
  ASSERT_TRUE(rig.ok()) << rig.sheet.error;
  GameObject* shadow = rig.train.root->child("Contact Shadow");
  ASSERT_TRUE(shadow);
  const auto& material = shadow->get<snowy::MeshRenderer>()->shared_material();
  EXPECT_EQ(material->blend(), snowy::BlendMode::shadow);
  frame(3);
  // The pointer is tested before has_pixels, so a missing texture fails the test instead of
  // crashing it.
  ASSERT_TRUE(material->main_texture() && material->main_texture()->has_pixels());
  const snowy::Image picture = material->main_texture()->read_pixels();
  EXPECT_GT(picture.at(picture.width / 2, picture.height / 2).a, 200);  // dark in the middle
  EXPECT_EQ(picture.at(0, 0).a, 0);                                     // nothing at the rim
  EXPECT_NEAR(shadow->local_position.y, 0, 0.001);                      // on the paper
}

TEST_F(ArSceneTest, TheBodyWearsTheDrawnLocomotiveAndCoach) {
  auto mesh = make_train_body_mesh();
  ASSERT_EQ(mesh->uvs(0).size(), mesh->vertex_count());
  // Every vertex maps inside one of the two drawn vehicles, and each is used to its edges.
  float loco_lo = 1, loco_hi = 0, coach_lo = 1, coach_hi = 0;
  for (const snowy::Vec2& uv : mesh->uvs(0)) {
    // The locomotive's window lies at the higher u. A vertex in a gap between the windows counts
    // as coach and then fails the coach's u1 check.
    const bool loco = uv.x >= kLocomotiveWindow.u0 - 1e-5f;
    const SideViewWindow& w = loco ? kLocomotiveWindow : kCoachWindow;
    EXPECT_GE(uv.x, w.u0 - 1e-5f);
    EXPECT_LE(uv.x, w.u1 + 1e-5f);
    EXPECT_GE(uv.y, w.v0 - 1e-5f);
    EXPECT_LE(uv.y, w.v1 + 1e-5f);
    (loco ? loco_lo : coach_lo) = std::min(loco ? loco_lo : coach_lo, uv.x);
    (loco ? loco_hi : coach_hi) = std::max(loco ? loco_hi : coach_hi, uv.x);
  }
  // Lying inside the windows is not enough: a mesh using just the middle of a drawing would pass
  // the loop, so the extremes must reach the edges.
  EXPECT_NEAR(loco_lo, kLocomotiveWindow.u0, 1e-4);
  EXPECT_NEAR(loco_hi, kLocomotiveWindow.u1, 1e-4);
  EXPECT_NEAR(coach_lo, kCoachWindow.u0, 1e-4);
  EXPECT_NEAR(coach_hi, kCoachWindow.u1, 1e-4);
  // Centred, and as large as kTrainSize says once built.
  EXPECT_NEAR(mesh->bounds_min().x + mesh->bounds_max().x, 0, 0.02);
}

TEST_F(ArSceneTest, TheTrainLightsSwitchByName) {
  ArRig rig = build_ar_rig(world(), kAssets);
  ASSERT_TRUE(rig.ok());
  frame();
  EXPECT_FALSE(rig.train.beams[0]->enabled());
  EXPECT_TRUE(rig.train.root->call("打开车灯"));
  // No frame runs between the call and these checks, so the switch has to act at once.
  EXPECT_TRUE(rig.train.beams[0]->enabled());
  EXPECT_TRUE(rig.train.lamps[0]->material()->is_keyword_enabled("_EMISSION"));
}

TEST_F(ArSceneTest, AMissingSheetIsLoggedAndLeavesACameraOnlyRig) {
  ArRigOptions options;
  options.sheet = "no such sheet";
  ArRig rig = build_ar_rig(world(), kAssets, options);
  EXPECT_FALSE(rig.ok());
  EXPECT_TRUE(rig.ar_camera);
  EXPECT_FALSE(rig.region);
  ASSERT_FALSE(log().lines().empty());
  // Finding the text at position 0 makes this a prefix test, which leaves the reason after the
  // colon open.
  EXPECT_EQ(log().lines().back().text.rfind("AR sheet no such sheet: ", 0), 0u);
  // A rig without a sheet must still get through running frames.
  frame(3);
}

}  // namespace
