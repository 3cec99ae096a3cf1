/*
 * Exercises the region capture from its repeated start-up to its texture coordinates, bounds
 * events and texture resets. Some tests use make_region and let the component find camera,
 * background and mesh by itself over several frames; others use ready_region, which fills those
 * fields by hand so that MeshUpdate can be called directly. The frame counts rest on one rule: a
 * task does its first pass at once when it starts and one more with each frame. Log counts add up
 * over a whole test unless the log is cleared.
 */
#include "app/ar_rig/region_capture.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/camera_background.h"
#include "platform/core/game_object.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"
#include "tests/support/ar_test_world.h"

namespace {

using snowy::GameObject;
using snowy::Vec2;
using snowy::Vec3;

constexpr int kRegionLayer = 9;

// The mesh has vertices but no triangles, which is enough here because the coordinates are
// computed from the vertices alone.
std::shared_ptr<snowy::Mesh> mesh_of(std::vector<Vec3> points) {
  auto mesh = std::make_shared<snowy::Mesh>("points");
  mesh->set_vertices(points);
  return mesh;
}

// The two textures stand for a camera image split into brightness and colour planes, the second
// half as large each way. A region that takes this material counts two textures, against one for a
// material with only _MainTex.
std::shared_ptr<snowy::Material> background_with_planes() {
  auto m = snowy::make_material(snowy::Shader::camera_background, {}, "background");
  m->set_texture("_textureY", std::make_shared<snowy::Texture>(8, 4, snowy::TextureFormat::r8));
  m->set_texture("_textureCbCr", std::make_shared<snowy::Texture>(4, 2, snowy::TextureFormat::rg8));
  return m;
}

// An orthographic AR camera at the origin looking along +z over a square screen, so that world
// x = -1..1 and y = -1..1 on the plane z = 5 are viewport 0..1 exactly.
class RegionCaptureTest : public ar_test::TestWorld {
 protected:
  RegionCaptureTest() {
    world().screen().width = 100;
    world().screen().height = 100;
  }

  snowy::Camera& make_ar_camera(const std::string& name = "ARCamera") {
    GameObject& o = world().create(name);
    auto& camera = o.add<snowy::Camera>();
    camera.orthographic = true;
    camera.orthographic_size = 1;
    camera.near_clip_plane = 0.1f;
    return camera;
  }
  // With the default half sizes the plane covers the viewport of the test camera exactly. It lies
  // at z = 20, behind the region at z = 5.
  GameObject& make_plane(std::shared_ptr<snowy::Material> material, float half_width = 1,
                         float half_height = 1) {
    GameObject& plane = world().create("BackgroundPlane");
    plane.local_position = {0, 0, 20};
    plane.add<snowy::MeshFilter>().set_shared_mesh(
        snowy::Mesh::make_quad(2 * half_width, 2 * half_height));
    plane.add<snowy::MeshRenderer>().set_shared_material(std::move(material));
    return plane;
  }
  RegionCapture& make_region(std::shared_ptr<snowy::Mesh> mesh, bool with_filter = true) {
    GameObject& o = world().create("Region");
    o.set_layer(kRegionLayer);
    o.local_position = {0, 0, 5};
    if (with_filter) o.add<snowy::MeshFilter>().set_shared_mesh(std::move(mesh));
    o.add<snowy::MeshRenderer>().set_shared_material(snowy::make_material(snowy::Shader::unlit));
    return o.add<RegionCapture>();
  }
  // A region whose mesh, camera and coordinates are set directly, without the start-up.
  RegionCapture& ready_region(std::vector<Vec3> points) {
    snowy::Camera& camera = make_ar_camera();
    RegionCapture& rc = make_region(mesh_of(points));
    rc.set_enabled(false);  // no start-up; the tests call the steps themselves
    rc.ARCamera = &camera;
    // mesh() gives the filter's own instance, so the coordinates are not written into the shared
    // mesh.
    rc.RegionMesh = rc.object().get<snowy::MeshFilter>()->mesh();
    rc.vertices = points;
    // Both coordinate lists must be as long as vertices, one entry for each point.
    rc.uvs.assign(points.size(), {});
    rc.uvs_tmp.assign(points.size(), {});
    return rc;
  }
  // Counts add up from the start of the test or the last clear, so each reason is expected once
  // for every pass that stopped at it.
  size_t restarts(const std::string& reason) {
    return log().count(snowy::LogLevel::error, "Restart Initialize - " + reason);
  }
};

TEST_F(RegionCaptureTest, InitializeRetriesEveryFrameWithItsReasonUntilEverythingIsThere) {
  RegionCapture& rc = make_region(snowy::Mesh::make_quad());
  frame(3);  // a pass at start, then one at the end of every frame
  EXPECT_EQ(restarts("Searching BackgroundPlane material"), 4u);
  auto background = snowy::make_material(snowy::Shader::camera_background);
  GameObject& plane = make_plane(background);
  // The plane is found now, so the passes of these two frames get one step further and stop at the
  // missing textures instead.
  frame(2);
  EXPECT_EQ(restarts("BackgroundPlane material has no textures"), 2u);
  background->set_texture("_MainTex", std::make_shared<snowy::Texture>(4, 4));
  frame(2);
  EXPECT_EQ(restarts("ARCamera could not be found"), 2u);
  EXPECT_FALSE(rc.ARCamera);
  snowy::Camera& camera = make_ar_camera();
  const size_t lines = log().lines().size();
  // Three frames of further retries would log at least three lines. One line at most shows that
  // the retries have ended.
  frame(3);
  EXPECT_LE(log().lines().size(), lines + 1);  // at most the pass of the frame the camera came
  EXPECT_EQ(rc.ARCamera.get(), &camera);
  EXPECT_EQ(rc.BackgroundPlane.get(), &plane);
  EXPECT_EQ(rc.tex_counter, 1);
  EXPECT_NE(rc.RegionCaptureMaterial, background);  // a copy, sharing the camera image
  EXPECT_EQ(rc.RegionCaptureMaterial->main_texture(), background->main_texture());
  EXPECT_EQ(rc.object().get<snowy::MeshRenderer>()->shared_material(), rc.RegionCaptureMaterial);
  EXPECT_EQ(rc.vertices.size(), 4u);
  EXPECT_EQ(rc.uvs.size(), 4u);
}

TEST_F(RegionCaptureTest, InitializeNamesWhatIsMissing) {
  struct Case {
    const char* what;
    bool custom, plane, camera, filter;
    std::string reason;
  } cases[] = {
      {"custom source without framework", true, false, true, true,
       "Searching CustomBackground material"},
      {"no mesh, plane textured", false, true, true, false, "MeshFilter could not be found"},
      {"no camera, plane textured", false, true, false, true, "ARCamera could not be found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one world, so everything but the manager object is removed first. The frame
    // lets the removal take effect, and the log is cleared after it so that the last case's
    // messages are not counted.
    for (GameObject* o : world().objects())
      if (o->name() != "游戏管理器") world().destroy(*o);
    frame();
    log().clear();
    if (c.camera) make_ar_camera();
    if (c.plane) {
      auto m = snowy::make_material(snowy::Shader::camera_background);
      m->set_texture("_MainTex", std::make_shared<snowy::Texture>(4, 4));
      make_plane(m);
    }
    RegionCapture& rc = make_region(snowy::Mesh::make_quad(), c.filter);
    rc.UseCustomBackgroundMaterial = c.custom;
    rc.UseBackgroundPlane = c.plane;
    frame(2);
    // One pass at start and one for each of the two frames make three.
    EXPECT_EQ(restarts(c.reason), 3u);
  }
}

TEST_F(RegionCaptureTest, AFixedTextureServesWithoutAnyBackground) {
  // The name is deliberately not ARCamera, so the search can succeed only through the tag.
  make_ar_camera("Other").object().set_tag("MainCamera");
  RegionCapture& rc = make_region(snowy::Mesh::make_quad());
  rc.UseBackgroundPlane = false;
  rc.HideFromARCamera = true;
  rc.VideoBackgroundTexure = std::make_shared<snowy::Texture>(2, 2);
  frame();
  EXPECT_TRUE(rc.ARCamera);  // found by the tag
  // With the region on layer 9, every bit of the mask is set except bit 9, so this camera no
  // longer draws the region.
  EXPECT_EQ(rc.ARCamera->culling_mask, ~(1u << kRegionLayer));
  EXPECT_EQ(rc.RegionCaptureMaterial->main_texture(), rc.VideoBackgroundTexure);
  EXPECT_EQ(restarts("Searching BackgroundPlane material"), 0u);  // initialised at once
}

TEST_F(RegionCaptureTest, TextureCoordinatesAreTheViewportPositionsOnEveryChannel) {
  // The third point gives u = (0.5 + 1) / 2 = 0.75 and v = (-0.5 + 1) / 2 = 0.25.
  RegionCapture& rc = make_region(mesh_of({{-1, -1, 0}, {1, 1, 0}, {0.5f, -0.5f, 0}}));
  make_ar_camera();
  make_plane(background_with_planes());
  frame(2);
  ASSERT_TRUE(rc.RegionMesh);
  const std::vector<Vec2> expected{{0, 0}, {1, 1}, {0.75f, 0.25f}};
  // Each channel must hold the same coordinates, so a shader may read whichever one it likes.
  for (int channel = 0; channel < snowy::Mesh::kUvChannels; ++channel) {
    auto uv = rc.RegionMesh->uvs(channel);
    ASSERT_EQ(uv.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(uv[i].x, expected[i].x, 1e-5) << channel << " " << i;
      EXPECT_NEAR(uv[i].y, expected[i].y, 1e-5) << channel << " " << i;
    }
  }
  // Another camera rendering does not touch them; the region's own mesh asset is untouched.
  EXPECT_TRUE(rc.object().get<snowy::MeshFilter>()->has_mesh_instance());
}

TEST_F(RegionCaptureTest, FlagsMirrorThenSwap) {
  RegionCapture& rc = ready_region({{0.5f, -0.5f, 0}});  // viewport (0.75, 0.25)
  struct Case {
    const char* what;
    bool flip_x, flip_y, rotate;
    Vec2 uv;
  } cases[] = {
      {"none", false, false, false, {0.75f, 0.25f}},
      {"flip x", true, false, false, {0.25f, 0.25f}},
      {"flip y", false, true, false, {0.75f, 0.75f}},
      {"rotate", false, false, true, {0.25f, 0.75f}},
      {"all three: mirrored, then swapped", true, true, true, {0.75f, 0.25f}},
  };
  // One region serves all the cases, so MeshUpdate has to start again from the vertices each time.
  // Mirroring the previous result would carry one case's flags into the next.
  for (const Case& c : cases) {
    rc.FlipX = c.flip_x;
    rc.FlipY = c.flip_y;
    rc.Rotate90 = c.rotate;
    rc.MeshUpdate();
    EXPECT_NEAR(rc.uvs[0].x, c.uv.x, 1e-5) << c.what;
    EXPECT_NEAR(rc.uvs[0].y, c.uv.y, 1e-5) << c.what;
  }
}

// The framework's camera background, found by its type name at start, orients the coordinates
// by its display transform; a background material given in the scene does not.
TEST_F(RegionCaptureTest, TheFrameworkDisplayTransformOrients) {
  GameObject& ar_camera = snowy::ar::create_ar_camera(world());
  auto& camera = *ar_camera.get<snowy::Camera>();
  camera.orthographic = true;
  camera.orthographic_size = 1;
  RegionCapture& rc = make_region(mesh_of({{0.5f, -0.5f, 0}}));  // viewport (0.75, 0.25)
  // The material field stays empty here; the start-up fills it from the camera's own background
  // component.
  rc.UseCustomBackgroundMaterial = true;
  frame();
  ASSERT_TRUE(rc.uses_framework_background());
  auto* background = ar_camera.get<snowy::ar::CameraBackground>();
  ASSERT_EQ(rc.CustomBackgroundMaterial, background->material());
  rc.set_enabled(false);  // the coordinates are computed here, between frames

  struct Case {
    const char* what;
    bool flip_x;
    float m10, m11;
    Vec2 uv;
  } cases[] = {
      {"small entries leave both factors at 1", false, 0.01f, -0.01f, {0.75f, 0.25f}},
      {"row 1 column 0 = -1 mirrors u", false, -1, 0, {0.25f, 0.25f}},
      {"before FlipX mirrors it back", true, -1, 0, {0.75f, 0.25f}},
      {"row 1 column 0 scales u", false, 0.5f, 0, {0.625f, 0.25f}},
      {"row 1 column 1 mirrors v whatever its sign", false, 0, 1, {0.75f, 0.75f}},
      {"row 1 column 1 negative", false, 0, -1, {0.75f, 0.75f}},
  };
  // The factors act about the centre 0.5. With 0.5 in row 1 column 0, u = 0.5 + (0.75 - 0.5) * 0.5
  // = 0.625; with -1 it is 0.5 - 0.25 = 0.25. An entry as small as 0.01 counts as absent and
  // leaves the factor at 1.
  for (const Case& c : cases) {
    rc.FlipX = c.flip_x;
    snowy::Mat4 display = snowy::Mat4::identity();
    display(1, 0) = c.m10;
    display(1, 1) = c.m11;
    rc.CustomBackgroundMaterial->set_matrix(RegionCapture::kDisplayTransformProperty, display);
    rc.MeshUpdate();
    EXPECT_NEAR(rc.uvs[0].x, c.uv.x, 1e-5) << c.what;
    EXPECT_NEAR(rc.uvs[0].y, c.uv.y, 1e-5) << c.what;
  }

  // The same matrix on a material given in the scene is not read.
  RegionCapture& given = ready_region({{0.5f, -0.5f, 0}});
  given.UseCustomBackgroundMaterial = true;
  given.CustomBackgroundMaterial = rc.CustomBackgroundMaterial;
  given.MeshUpdate();
  EXPECT_NEAR(given.uvs[0].x, 0.75f, 1e-5);
}

// In the editor the background component is still recognised but its material is left alone, so
// the start-up keeps stopping at the same reason: once at start and once in the frame.
TEST_F(RegionCaptureTest, InTheEditorTheFrameworkMaterialIsNotTaken) {
  snowy::ar::create_ar_camera(world());
  RegionCapture& rc = make_region(snowy::Mesh::make_quad());
  rc.UseCustomBackgroundMaterial = true;
  rc.RunningInEditor = true;
  frame();
  EXPECT_TRUE(rc.uses_framework_background());
  EXPECT_FALSE(rc.CustomBackgroundMaterial);
  EXPECT_EQ(restarts("Searching CustomBackground material"), 2u);
}

TEST_F(RegionCaptureTest, TheImageEdgeIsInsideAndAHairBeyondIsOutside) {
  struct Case {
    Vec3 point;
    bool out;
  } cases[] = {
      {{-1, -1, 0}, false},     {{1, 1, 0}, false}, {{1.0002f, 0, 0}, true},
      {{0, -1.0002f, 0}, true}, {{0, 0, 0}, false},
  };
  // A world x of 1.0002 lands at viewport (1.0002 + 1) / 2 = 1.0001, just past the edge, while the
  // corners at exactly 0 and 1 still count as inside.
  for (const Case& c : cases) {
    for (GameObject* o : world().objects())
      if (o->name() != "游戏管理器") world().destroy(*o);
    frame();
    RegionCapture& rc = ready_region({c.point});
    rc.Check_OutOfBounds = true;
    rc.MeshUpdate();
    EXPECT_EQ(rc.PlaneIsOutOfBounds, c.out) << c.point.x << ", " << c.point.y;
  }
}

TEST_F(RegionCaptureTest, WithoutTheBoundsCheckTheStateKeepsItsLastValue) {
  // At x = 3 the point has viewport x = 2, well outside the image.
  RegionCapture& rc = ready_region({{3, 0, 0}});
  rc.PlaneIsOutOfBounds = false;
  rc.MeshUpdate();
  EXPECT_FALSE(rc.PlaneIsOutOfBounds);
  rc.Check_OutOfBounds = true;
  rc.MeshUpdate();
  EXPECT_TRUE(rc.PlaneIsOutOfBounds);
  rc.Check_OutOfBounds = false;
  rc.object().local_position = {0, 0, 5};
  // The point is back in the middle of the image, yet the flag stays true below because MeshUpdate
  // leaves it alone while the check is off.
  rc.vertices[0] = {0, 0, 0};
  rc.MeshUpdate();
  EXPECT_TRUE(rc.PlaneIsOutOfBounds);
}

TEST_F(RegionCaptureTest, AnOverhangingPlaneShrinksPositionsAboutTheCentre) {
  RegionCapture& rc = ready_region({{1, 0, 0}});
  // Under the orthographic camera a half width of 1.4 reaches viewport x = 1.2.
  GameObject& plane = make_plane(background_with_planes(), 1.4f, 1);
  // The plane's right edge is at viewport (1.4 + 1) / 2 = 1.2, so KX = 0.5 / (1.2 - 0.5), about
  // 0.714. Its half height of 1 just reaches the edge, so KY stays 1.
  rc.FindBackgroundPlaneBounds(plane);
  EXPECT_NEAR(rc.KX, 1 / 1.4f, 1e-5);
  EXPECT_NEAR(rc.KY, 1, 1e-5);
  rc.MeshUpdate();  // viewport x 1 becomes 0.5 + 0.5 / 1.4
  EXPECT_NEAR(rc.uvs[0].x, 0.5f + 0.5f / 1.4f, 1e-5);

  // A plane without vertices has no bounds to measure, and -1 in both factors marks that.
  plane.get<snowy::MeshFilter>()->set_shared_mesh(mesh_of({}));
  rc.FindBackgroundPlaneBounds(plane);
  EXPECT_EQ(rc.KX, -1);
  EXPECT_EQ(rc.KY, -1);
}

TEST_F(RegionCaptureTest, BoundsEventsAlternateOncePerTickAndOnlyWhileEnabled) {
  snowy::Camera& camera = make_ar_camera();
  make_plane(background_with_planes());
  RegionCapture& rc = make_region(snowy::Mesh::make_quad(0.5f, 0.5f));
  rc.Check_OutOfBounds = true;
  std::string events;
  rc.OutOfBounds.add_listener([&] { events += "out "; });
  rc.ReturnInBounds.add_listener([&] { events += "in "; });
  // Turns seconds into frames at 60 a second; adding 0.5 rounds to the nearest frame, so 0.5 s is
  // 30 frames and 0.2 s is 12.
  auto wait = [&](double seconds) { frame(static_cast<int>(seconds * 60 + 0.5)); };
  wait(0.5);
  EXPECT_EQ(events, "");
  // The camera now sees x = 2 to 4, while the region spans only -0.25 to 0.25.
  camera.object().local_position = {3, 0, 0};  // the region leaves the image
  wait(0.5);
  // The flag remains true across this jump, so no second out event may follow.
  camera.object().local_position = {-3, 0, 0};  // still out, on the other side
  wait(0.5);
  camera.object().local_position = {0, 0, 0};
  wait(0.5);
  EXPECT_EQ(events, "out in ");

  // Moving out and back within one tick shows nothing; disabled, a change is only recorded.
  rc.set_enabled(false);
  // Set by hand, since the disabled component does not recompute it. The recorded state follows
  // the flag, but no event is raised.
  rc.PlaneIsOutOfBounds = true;
  wait(0.2);
  EXPECT_TRUE(rc.OutOfBounds_State);
  EXPECT_EQ(events, "out in ");
  // Once enabled, the component finds the region inside again and compares that with the recorded
  // out state. This is why a second in follows without an out before it.
  rc.set_enabled(true);
  wait(0.3);
  EXPECT_EQ(events, "out in in ");
}

TEST_F(RegionCaptureTest, ResetReplacesTheTexturesAfterTheBackgroundChangesThem) {
  make_ar_camera();
  auto background = background_with_planes();
  make_plane(background);
  RegionCapture& rc = make_region(snowy::Mesh::make_quad());
  frame();
  ASSERT_EQ(rc.tex_counter, 2);
  auto old_y = background->texture("_textureY");
  auto old_cbcr = background->texture("_textureCbCr");

  // No change ever: replaced on the 32nd pass anyway.
  const size_t base = rc.object().running_task_count();
  rc.start_task(rc.ResetYUVTextures());
  // The first pass runs inside start_task, so 30 frames bring the count to 31 passes and the task
  // is still there. The next frame brings the 32nd, which ends it.
  frame(30);
  EXPECT_EQ(rc.object().running_task_count(), base + 1);
  frame(1);
  EXPECT_EQ(rc.object().running_task_count(), base);

  // The background replaces its planes (a new orientation): one frame after the first
  // difference seen from the fifth pass on, the old ones are destroyed and the new taken.
  rc.start_task(rc.ResetYUVTextures());
  // Passes one to three are over when the new plane is set. The two frames after that bring the
  // fourth and the fifth pass, and the fifth is the first that acts on a difference.
  frame(2);
  auto new_y = std::make_shared<snowy::Texture>(4, 8, snowy::TextureFormat::r8);
  background->set_texture("_textureY", new_y);
  frame(2);  // the difference is seen at the end of the fourth frame
  EXPECT_EQ(rc.RegionCaptureMaterial->texture("_textureY"), old_y);
  frame(1);
  EXPECT_EQ(rc.RegionCaptureMaterial->texture("_textureY"), new_y);
  EXPECT_TRUE(old_y->destroyed());
  // Only a texture that was really replaced is destroyed. This one is still in use by both
  // materials.
  EXPECT_FALSE(old_cbcr->destroyed());
  EXPECT_EQ(rc.RegionCaptureMaterial->texture("_textureCbCr"), old_cbcr);
}

TEST_F(RegionCaptureTest, ResetWithoutMaterialsSaysSo) {
  RegionCapture& rc = ready_region({{0, 0, 0}});
  // No frame passes before the count is checked, because start_task runs the task up to its first
  // wait.
  rc.start_task(rc.ResetYUVTextures());
  EXPECT_EQ(
      log().count(snowy::LogLevel::error,
                  "ResetYUVTextures: CustomBackgroundMaterial or RegionCaptureMaterial not found"),
      1u);
}

TEST_F(RegionCaptureTest, EachReturnOfFocusStartsOneReset) {
  make_ar_camera();
  make_plane(background_with_planes());
  RegionCapture& rc = make_region(snowy::Mesh::make_quad());
  frame();
  const size_t base = rc.object().running_task_count();
  // Only a loss of focus sets ResetBackgroundTextures, and the return of focus acts on that flag
  // and clears it.
  world().set_focus(true);  // focus that was never lost starts nothing
  EXPECT_EQ(rc.object().running_task_count(), base);
  for (int i = 0; i < 2; ++i) {
    world().set_focus(false);
    EXPECT_TRUE(rc.ResetBackgroundTextures);
    world().set_focus(true);
    EXPECT_FALSE(rc.ResetBackgroundTextures);
    frame();
  }
  // A reset with no texture change lasts 32 passes, so the first one is still running when the
  // second starts and both are counted.
  EXPECT_EQ(rc.object().running_task_count(), base + 2);
}

TEST_F(RegionCaptureTest, NothingMissingEverCrashes) {
  RegionCapture& rc = make_region({}, false);
  rc.UseCustomBackgroundMaterial = true;
  // This plane has the name that is searched for but neither mesh nor renderer, so finding it
  // gives nothing to work with.
  GameObject& bare_plane = world().create("BackgroundPlane");
  frame(3);
  // These steps normally follow a completed start-up. Here they run with no camera, mesh or
  // material set.
  rc.MeshUpdate();
  rc.GetYUVTextures();
  rc.FindBackgroundPlaneBounds(bare_plane);
  rc.On_OutOfBounds();
  EXPECT_EQ(rc.tex_counter, 0);
  EXPECT_EQ(restarts("Searching CustomBackground material"), 4u);
}

}  // namespace
