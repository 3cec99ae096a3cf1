#include <gtest/gtest.h>

#include "platform/core/world.h"
#include "platform/render/camera.h"

namespace snowy {
namespace {

void expect_near(const Vec3& got, const Vec3& want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

struct CameraTest : ::testing::Test {
  World world;
  Camera& camera = world.create("camera").add<Camera>();
  GameObject& object = camera.object();
  void SetUp() override {
    world.screen().width = 200;
    world.screen().height = 100;
  }
};

TEST_F(CameraTest, PerspectiveMapsTheAxisToTheCentreAndTheFrustumToTheEdges) {
  camera.field_of_view = 90;  // tan(45) = 1: at distance d the view is 2d high, 4d wide
  object.local_position = {1, 2, -10};
  struct Case {
    Vec3 world, viewport;
  };
  const Case cases[] = {
      {{1, 2, 0}, {0.5f, 0.5f, 10}},    // on the axis
      {{1, 2, 20}, {0.5f, 0.5f, 30}},   // farther on the axis
      {{21, 12, 0}, {1, 1, 10}},        // top-right corner of the frustum
      {{-19, -8, 0}, {0, 0, 10}},       // bottom-left corner
      {{11, 2, 0}, {0.75f, 0.5f, 10}},  // halfway to the right edge
      {{1, 2, -15}, {0.5f, 0.5f, -5}},  // behind the camera: negative distance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.world.x << "," << c.world.y << "," << c.world.z);
    expect_near(camera.world_to_viewport_point(c.world), c.viewport);
    if (c.viewport.z > 0) expect_near(camera.viewport_to_world_point(c.viewport), c.world, 1e-3f);
  }
}

TEST_F(CameraTest, OrthographicSizeIsHalfTheHeightAndDistanceDoesNotMatter) {
  camera.orthographic = true;
  camera.orthographic_size = 5;  // 10 high, 20 wide at aspect 2
  const struct {
    Vec3 world, viewport;
  } cases[] = {
      {{0, 0, 3}, {0.5f, 0.5f, 3}}, {{0, 0, 300}, {0.5f, 0.5f, 300}}, {{10, 5, 3}, {1, 1, 3}},
      {{-10, -5, 7}, {0, 0, 7}},    {{5, 0, 1}, {0.75f, 0.5f, 1}},
  };
  for (const auto& c : cases) {
    expect_near(camera.world_to_viewport_point(c.world), c.viewport);
    expect_near(camera.viewport_to_world_point(c.viewport), c.world);
  }
}

TEST_F(CameraTest, FollowsItsObjectsRotationButNotItsScale) {
  object.local_rotation = Quat::euler(0, 90, 0);  // +z turns to +x
  object.local_scale = {3, 3, 3};
  expect_near(camera.world_to_viewport_point({5, 0, 0}), {0.5f, 0.5f, 5});
  // Looking along +x with y up, +z world is on the camera's left.
  EXPECT_LT(camera.world_to_viewport_point({5, 0, 1}).x, 0.5f);
  EXPECT_GT(camera.world_to_viewport_point({5, 1, 0}).y, 0.5f);
}

TEST_F(CameraTest, AspectComesFromTheTargetTextureElseTheScreen) {
  EXPECT_FLOAT_EQ(camera.aspect(), 2.0f);
  camera.target_texture = make_render_texture(256, 512, false);
  EXPECT_FLOAT_EQ(camera.aspect(), 0.5f);
  EXPECT_EQ(camera.pixel_width(), 256);
  camera.orthographic = true;
  camera.orthographic_size = 2;  // 4 high, 2 wide
  expect_near(camera.world_to_viewport_point({1, 2, 1}), {1, 1, 1});
  expect_near(camera.world_to_screen_point({1, 2, 1}), {256, 512, 1});
}

TEST_F(CameraTest, CullingMaskSelectsLayersByBit) {
  EXPECT_TRUE(camera.renders_layer(0));
  EXPECT_TRUE(camera.renders_layer(31));
  camera.culling_mask = 1u << 8;
  EXPECT_TRUE(camera.renders_layer(8));
  EXPECT_FALSE(camera.renders_layer(0));
  EXPECT_FALSE(camera.renders_layer(9));
}

}  // namespace
}  // namespace snowy
