#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/raster_shaders.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "tests/support/image_compare.h"

namespace snowy {
namespace {

using snowy::testing::psnr;

// A picture with detail at every scale: gradients, a fine checker and a few diagonals.
Image test_picture(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t check = ((x / 4 + y / 4) & 1) ? 200 : 40;
      img.set(x, y,
              {uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)),
               uint8_t((x + 2 * y) % 17 == 0 ? 255 : check), 255});
    }
  return img;
}

struct RenderTest : ::testing::Test {
  World world;
  RenderSystem& rs = install_render_system(world);

  void SetUp() override {
    world.screen().width = 64;
    world.screen().height = 48;
  }

  // A camera at (0, 0, -10) looking along +z.
  Camera& make_camera(const std::string& name = "camera") {
    Camera& c = world.create(name).add<Camera>();
    c.object().local_position = {0, 0, -10};
    return c;
  }
  MeshRenderer& make_object(const std::string& name, std::shared_ptr<Mesh> mesh,
                            std::shared_ptr<Material> material) {
    GameObject& o = world.create(name);
    o.add<MeshFilter>().set_shared_mesh(std::move(mesh));
    MeshRenderer& r = o.add<MeshRenderer>();
    r.set_shared_material(std::move(material));
    return r;
  }
  std::shared_ptr<Material> flat(Color c) {
    auto m = make_material(Shader::unlit);
    m->set_main_color(c);
    return m;
  }
  void frame() { world.step(1.0 / 30); }
};

TEST_F(RenderTest, AWorldWithoutARenderSystemRendersNothing) {
  World bare;
  bare.create("camera").add<Camera>();
  bare.step(1.0 / 30);
  EXPECT_EQ(RenderSystem::find(bare), nullptr);
  EXPECT_TRUE(screenshot(bare).empty());
  EXPECT_EQ(&RenderSystem::of(world), &rs);  // installing twice gives the same system
}

TEST_F(RenderTest, ATexturedQuadFillingAnOrthographicCameraReproducesTheTexture) {
  const Image picture = test_picture(160, 96);
  Camera& cam = make_camera();
  cam.orthographic = true;
  cam.orthographic_size = 3;  // 6 high; 10 wide at aspect 160:96
  cam.target_texture = make_render_texture(160, 96, false);
  make_object("quad", Mesh::make_quad(10, 6), make_material(Shader::unlit, make_texture(picture)));
  frame();
  Image out = cam.target_texture->read_pixels();
  EXPECT_GT(psnr(out, picture), 40.0);
  EXPECT_EQ(out.at(0, 0), picture.at(0, 0));  // row 0 is the top of the picture: v = 1
  EXPECT_EQ(out.at(159, 95), picture.at(159, 95));

  // Half the resolution: every output pixel centre lies between four texels, so bilinear
  // sampling gives their average.
  auto half = make_render_texture(80, 48, false);
  cam.target_texture = half;
  frame();
  Image small = half->read_pixels();
  for (auto [x, y] : {std::pair{0, 0}, {13, 7}, {79, 47}}) {
    Rgba a = picture.at(2 * x, 2 * y), b = picture.at(2 * x + 1, 2 * y),
         c = picture.at(2 * x, 2 * y + 1), d = picture.at(2 * x + 1, 2 * y + 1);
    EXPECT_NEAR(small.at(x, y).r, (a.r + b.r + c.r + d.r) / 4.0, 1.0);
    EXPECT_NEAR(small.at(x, y).b, (a.b + b.b + c.b + d.b) / 4.0, 1.0);
  }
}

// A quad tilted away from a perspective camera, textured with a picture whose red and green
// channels are u and v. For each covered pixel, the ray through its centre meets the quad at a
// point whose u, v are known; the rendered colour must match (affine interpolation would be off
// by tens of levels in the middle).
TEST_F(RenderTest, PerspectiveInterpolationOfTextureCoordinatesIsCorrect) {
  Image uv_picture(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) uv_picture.set(x, y, {uint8_t(x), uint8_t(255 - y), 0, 255});
  Camera& cam = make_camera();
  cam.field_of_view = 60;
  cam.target_texture = make_render_texture(200, 200);
  MeshRenderer& quad = make_object("sheet", Mesh::make_quad(8, 8),
                                   make_material(Shader::unlit, make_texture(uv_picture)));
  quad.object().local_rotation = Quat::euler(65, 0, 0);  // top edge leans away
  frame();
  Image out = cam.target_texture->read_pixels();

  const Mat4 to_local = quad.object().local_to_world().inverse();
  const Vec3 eye = to_local.transform_point(cam.object().position());
  double max_error = 0;
  int covered = 0;
  for (int py = 0; py < 200; ++py)
    for (int px = 0; px < 200; ++px) {
      Vec3 through = cam.viewport_to_world_point({(px + 0.5f) / 200, 1 - (py + 0.5f) / 200, 1});
      Vec3 dir = to_local.transform_point(through) - eye;
      if (std::fabs(dir.z) < 1e-6f) continue;
      float t = -eye.z / dir.z;  // the quad is the local plane z = 0
      Vec3 hit = eye + dir * t;
      float u = hit.x / 8 + 0.5f, v = hit.y / 8 + 0.5f;
      // Skip the rims, where a pixel may be partly outside.
      if (u < 0.02f || u > 0.98f || v < 0.02f || v > 0.98f) continue;
      ++covered;
      Rgba c = out.at(px, py);
      max_error =
          std::max({max_error, std::fabs(c.r - (u * 256 - 0.5)), std::fabs(c.g - (v * 256 - 0.5))});
    }
  EXPECT_GT(covered, 5000);
  EXPECT_LT(max_error, 1.5);
}

TEST_F(RenderTest, CameraBackgroundConvertsLuminanceAndChrominancePlanes) {
  // Four quadrants of known colours; chrominance at half resolution, as cameras deliver it.
  const Rgba colours[4] = {
      {200, 30, 40, 255}, {20, 180, 60, 255}, {40, 60, 220, 255}, {128, 128, 128, 255}};
  std::vector<uint8_t> y_plane(16 * 16), cbcr_plane(8 * 8 * 2);
  auto quadrant = [](int x, int y, int half) { return (y < half ? 0 : 2) + (x < half ? 0 : 1); };
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      Rgba c = colours[quadrant(x, y, 8)];
      y_plane[y * 16 + x] = uint8_t(std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      Rgba c = colours[quadrant(x, y, 4)];
      cbcr_plane[(y * 8 + x) * 2] =
          uint8_t(std::lround(128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b));
      cbcr_plane[(y * 8 + x) * 2 + 1] =
          uint8_t(std::lround(128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b));
    }
  auto luma = std::make_shared<Texture>(0, 0, TextureFormat::r8);
  auto chroma = std::make_shared<Texture>(0, 0, TextureFormat::rg8);
  ASSERT_TRUE(luma->set_data(TextureFormat::r8, 16, 16, y_plane));
  ASSERT_TRUE(chroma->set_data(TextureFormat::rg8, 8, 8, cbcr_plane));
  EXPECT_FALSE(chroma->set_data(TextureFormat::rg8, 8, 9, cbcr_plane));  // wrong byte count

  auto background = make_material(Shader::camera_background);
  background->set_texture("_textureY", luma);
  background->set_texture("_textureCbCr", chroma);
  Camera& cam = make_camera();
  cam.orthographic = true;
  cam.orthographic_size = 1;
  cam.target_texture = make_render_texture(32, 32, false);
  make_object("plane", Mesh::make_quad(2, 2), background);
  frame();
  Image out = cam.target_texture->read_pixels();
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    Rgba got = out.at(q % 2 ? 24 : 8, q < 2 ? 8 : 24), want = colours[q];
    EXPECT_NEAR(got.r, want.r, 2);
    EXPECT_NEAR(got.g, want.g, 2);
    EXPECT_NEAR(got.b, want.b, 2);
    EXPECT_EQ(got.a, 255);
  }

  // Without a luminance plane the same shader shows an RGBA _MainTex.
  auto rgba =
      make_material(Shader::camera_background, make_texture(Image(4, 4, {9, 99, 199, 255})));
  world.find("plane")->get<MeshRenderer>()->set_material(rgba);
  frame();
  EXPECT_EQ(cam.target_texture->read_pixels().at(16, 16), (Rgba{9, 99, 199, 255}));
}

// Camera images drawn by runs (no depth buffer: fixed-point stepping, vector paths, clamped ends)
// and pixel by pixel (with one) agree to a step of a byte, for both image formats, on a turned
// quad whose texture coordinates reach exactly 0 and 1 at the picture's edges.
TEST_F(RenderTest, CameraImageRunsMatchPixelByPixelSampling) {
  const Image picture = test_picture(97, 61);
  // Any planes serve: luminance from green, chrominance from red and blue at half resolution.
  std::vector<uint8_t> luma_plane(97 * 61), chroma_plane(49 * 31 * 2);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 97; ++x) luma_plane[y * 97 + x] = picture.at(x, y).g;
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 49; ++x) {
      const Rgba c = picture.at(std::min(2 * x, 96), std::min(2 * y, 60));
      chroma_plane[(y * 49 + x) * 2] = c.r, chroma_plane[(y * 49 + x) * 2 + 1] = c.b;
    }
  auto luma = std::make_shared<Texture>(0, 0, TextureFormat::r8);
  auto chroma = std::make_shared<Texture>(0, 0, TextureFormat::rg8);
  ASSERT_TRUE(luma->set_data(TextureFormat::r8, 97, 61, luma_plane));
  ASSERT_TRUE(chroma->set_data(TextureFormat::rg8, 49, 31, chroma_plane));
  auto planes = make_material(Shader::camera_background);
  planes->set_texture("_textureY", luma);
  planes->set_texture("_textureCbCr", chroma);
  auto rgba = make_material(Shader::camera_background, make_texture(picture));

  Camera& cam = make_camera();
  cam.orthographic = true;
  cam.orthographic_size = 2;
  MeshRenderer& quad = make_object("quad", Mesh::make_quad(3, 3), rgba);
  quad.object().set_local_euler_angles({0, 0, 17});
  for (const auto& material : {rgba, planes}) {
    quad.set_material(material);
    cam.target_texture = make_render_texture(131, 109, false);
    frame();
    const Image runs = cam.target_texture->read_pixels();
    cam.target_texture = make_render_texture(131, 109, true);
    frame();
    const Image pixels = cam.target_texture->read_pixels();
    int worst = 0;
    for (size_t i = 0; i < runs.pixels.size(); ++i)
      worst = std::max(worst, std::abs(int(runs.pixels[i]) - int(pixels.pixels[i])));
    EXPECT_LE(worst, 1) << (material == rgba ? "RGBA" : "planes");
  }
}

// Every build of the vector paths (each instruction set the processor runs: eight lanes and four,
// and the one without vectors) gives the scalar paths' bytes: a fine turned grid sampling inside
// the picture (short runs packed across rows, a masked last group), a quad taller than a block of
// rows, and one reaching past the picture's edges (clamped ends).
TEST_F(RenderTest, CameraImageVectorPathsGiveTheScalarBytes) {
  const Image picture = test_picture(203, 157);
  std::vector<uint8_t> luma_plane(203 * 157), chroma_plane(102 * 79 * 2);
  for (int y = 0; y < 157; ++y)
    for (int x = 0; x < 203; ++x) luma_plane[y * 203 + x] = picture.at(x, y).b;
  for (int y = 0; y < 79; ++y)
    for (int x = 0; x < 102; ++x) {
      const Rgba c = picture.at(std::min(2 * x, 202), std::min(2 * y, 156));
      chroma_plane[(y * 102 + x) * 2] = c.r, chroma_plane[(y * 102 + x) * 2 + 1] = c.g;
    }
  auto luma = std::make_shared<Texture>(0, 0, TextureFormat::r8);
  auto chroma = std::make_shared<Texture>(0, 0, TextureFormat::rg8);
  ASSERT_TRUE(luma->set_data(TextureFormat::r8, 203, 157, luma_plane));
  ASSERT_TRUE(chroma->set_data(TextureFormat::rg8, 102, 79, chroma_plane));
  auto planes = make_material(Shader::camera_background);
  planes->set_texture("_textureY", luma);
  planes->set_texture("_textureCbCr", chroma);
  auto rgba = make_material(Shader::camera_background, make_texture(picture));

  // Texture coordinates drawn into a part of the picture, slanted.
  auto inside = [](std::shared_ptr<Mesh> mesh, float size, float slant) {
    std::vector<Vec2> uvs(mesh->uvs(0).begin(), mesh->uvs(0).end());
    for (Vec2& uv : uvs)
      uv = {0.15f + size * uv.x + slant * uv.y, 0.2f + size * uv.y - slant / 2 * uv.x};
    mesh->set_uvs(0, uvs);
    return mesh;
  };
  struct Case {
    const char* name;
    std::shared_ptr<Mesh> mesh;
    float turn;
  };
  const Case cases[] = {{"grid", inside(Mesh::make_grid(13, 11, 3.5f, 3), 0.6f, 0.1f), 17},
                        {"tall quad", inside(Mesh::make_quad(1.5f, 3.8f), 0.12f, 0.02f), -8},
                        {"past the edges", Mesh::make_quad(4.5f, 4.5f), 31}};
  Camera& cam = make_camera();
  cam.orthographic = true;
  cam.orthographic_size = 2;
  MeshRenderer& shape = make_object("shape", cases[0].mesh, rgba);
  for (const Case& c : cases)
    for (const auto& material : {rgba, planes}) {
      SCOPED_TRACE(std::string(c.name) + (material == rgba ? ", RGBA" : ", planes"));
      shape.object().get<MeshFilter>()->set_shared_mesh(c.mesh);
      shape.object().set_local_euler_angles({0, 0, c.turn});
      shape.set_material(material);
      cam.target_texture = make_render_texture(157, 149, false);
      raster::detail::set_vector_paths(false);
      frame();
      raster::detail::set_vector_paths(true);
      const Image scalar = cam.target_texture->read_pixels();
      for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        SCOPED_TRACE(hwy::TargetName(target));
        hwy::SetSupportedTargetsForTest(target);
        frame();
        const Image vector = cam.target_texture->read_pixels();
        const Rgba corner = vector.at(0, 0);
        int drawn = 0, differing = 0;
        for (int y = 0; y < vector.height; ++y)
          for (int x = 0; x < vector.width; ++x) {
            drawn += !(vector.at(x, y) == corner);
            differing += !(vector.at(x, y) == scalar.at(x, y));
          }
        EXPECT_EQ(differing, 0) << "pixels";
        EXPECT_GT(drawn, 2000);
      }
      hwy::SetSupportedTargetsForTest(0);
    }
}

TEST_F(RenderTest, NearerSurfacesWinWhateverTheDrawOrder) {
  Camera& cam = make_camera();
  cam.target_texture = make_render_texture(32, 32, true);
  auto& far_quad = make_object("far", Mesh::make_quad(4, 4), flat({1, 0, 0, 1}));
  auto& near_quad = make_object("near", Mesh::make_quad(2, 2), flat({0, 1, 0, 1}));
  near_quad.object().local_position = {0, 0, -1};
  frame();
  EXPECT_EQ(cam.target_texture->read_pixels().at(16, 16), (Rgba{0, 255, 0, 255}));
  // Move the far one in front: creation order no longer favours the near one.
  far_quad.object().local_position = {0, 0, -2};
  frame();
  EXPECT_EQ(cam.target_texture->read_pixels().at(16, 16), (Rgba{255, 0, 0, 255}));

  // Without a depth buffer the later draw covers the earlier one.
  cam.target_texture = make_render_texture(32, 32, false);
  frame();
  EXPECT_EQ(cam.target_texture->read_pixels().at(16, 16), (Rgba{0, 255, 0, 255}));
}

// Light over a grey wall: dim light barely shows, bright light shines in its colour, opacity
// lets the wall show through; lights write no depth, so one drawn later behind another still
// shows, while a light behind a solid surface stays hidden.
TEST_F(RenderTest, LightMaterialsAreLaidOverTheSceneAsLight) {
  Camera& cam = make_camera();
  cam.target_texture = make_render_texture(32, 32, true);
  auto light = [&](Color c, float opacity, float z, int queue) {
    auto m = flat(c);
    m->set_blend(BlendMode::light);
    if (opacity < 1) m->set_float("_Opacity", opacity);
    m->set_render_queue(queue);
    auto& r = make_object("light", Mesh::make_quad(2, 2), m);
    r.object().local_position = {0, 0, z};
    return &r;
  };
  make_object("wall", Mesh::make_quad(8, 8), flat({0.5f, 0.5f, 0.5f, 1}));
  struct Case {
    Color color;
    float opacity;
    Rgba expected;
  };
  for (const Case& c :
       {Case{{0.1f, 0.1f, 0.1f, 1}, 1, {141, 141, 141, 255}},
        Case{{1, 0, 0, 1}, 1, {255, 0, 0, 255}}, Case{{1, 0, 0, 1}, 0.5f, {192, 64, 64, 255}},
        Case{{1, 0, 0, 0.5f}, 1, {192, 64, 64, 255}}}) {
    MeshRenderer* r = light(c.color, c.opacity, -1, kQueueTransparent);
    frame();
    EXPECT_EQ(cam.target_texture->read_pixels().at(16, 16), c.expected)
        << c.color.r << " " << c.color.a << " x " << c.opacity;
    r->set_enabled(false);
  }

  light({0, 0, 0.2f, 1}, 1, -2, kQueueTransparent);      // nearer, drawn first
  light({0.2f, 0, 0, 1}, 1, -1, kQueueTransparent + 1);  // behind it, drawn after: still shows
  frame();
  EXPECT_EQ(cam.target_texture->read_pixels().at(16, 16), (Rgba{133, 82, 122, 255}));

  make_object("screen", Mesh::make_quad(8, 8), flat({0, 1, 0, 1})).object().local_position = {0, 0,
                                                                                              -3};
  frame();  // the lights are behind a solid surface now
  EXPECT_EQ(cam.target_texture->read_pixels().at(16, 16), (Rgba{0, 255, 0, 255}));
}

// Textured lights and shadows give the same bytes whichever path draws them (by runs where the
// build has them, pixel by pixel where not): a light in perspective, tilted (1/w changes along
// its rows), its picture's alpha and colours varying, over a textured wall and partly hidden
// behind a nearer surface (the depth test per pixel); one reaching past its picture's edges (the
// clamped footprints), tinted and at part opacity, over the first; and a tilted shadow of the
// same picture.
TEST_F(RenderTest, TexturedLightsAndShadowsGiveTheSameBytesByRunsAsPixelByPixel) {
  Image beam = test_picture(37, 23);
  for (int y = 0; y < beam.height; ++y)
    for (int x = 0; x < beam.width; ++x) {
      Rgba c = beam.at(x, y);
      c.a = static_cast<uint8_t>((x * 7 + y * 11) % 256);
      beam.set(x, y, c);
    }
  auto light_of = [&](Color tint, float opacity, BlendMode blend = BlendMode::light) {
    auto m = make_material(Shader::unlit, make_texture(beam));
    m->set_main_color(tint);
    m->set_blend(blend);
    m->set_float("_Opacity", opacity);
    m->set_render_queue(kQueueTransparent);
    return m;
  };
  Camera& cam = make_camera();
  cam.target_texture = make_render_texture(157, 149, true);
  make_object("wall", Mesh::make_quad(12, 12),
              make_material(Shader::unlit, make_texture(test_picture(64, 64))));
  make_object("near", Mesh::make_quad(1.5f, 5), flat({0.2f, 0.3f, 0.9f, 1}))
      .object()
      .local_position = {1, 0, -2};
  auto& tilted = make_object("tilted light", Mesh::make_quad(5, 4), light_of(Color::white(), 1));
  tilted.object().local_position = {0, 0, -1};
  tilted.object().set_local_euler_angles({35, 50, 10});
  auto past = Mesh::make_quad(6, 3);
  std::vector<Vec2> uvs(past->uvs(0).begin(), past->uvs(0).end());
  for (Vec2& uv : uvs) uv = {1.6f * uv.x - 0.3f, 1.4f * uv.y - 0.2f};
  past->set_uvs(0, uvs);
  make_object("light past its edges", past, light_of({1, 0.6f, 0.3f, 0.8f}, 0.7f))
      .object()
      .local_position = {-1, 1, -0.5f};

  auto& shadow = make_object("shadow", Mesh::make_quad(4, 3),
                             light_of({1, 1, 1, 0.9f}, 0.6f, BlendMode::shadow));
  shadow.object().local_position = {0.5f, -1, -0.8f};
  shadow.object().set_local_euler_angles({-40, 20, 0});

  raster::detail::set_vector_paths(false);
  frame();
  const Image pixel_by_pixel = cam.target_texture->read_pixels();
  raster::detail::set_vector_paths(true);
  frame();
  const Image by_runs = cam.target_texture->read_pixels();
  int differing = 0;
  for (size_t i = 0; i < by_runs.pixels.size(); ++i)
    differing += by_runs.pixels[i] != pixel_by_pixel.pixels[i];
  EXPECT_EQ(differing, 0);

  // The tilted light and the shadow did draw, each over hundreds of pixels.
  for (MeshRenderer* r : {&tilted, &shadow}) {
    SCOPED_TRACE(r->object().name());
    r->set_enabled(false);
    frame();
    const Image without = cam.target_texture->read_pixels();
    r->set_enabled(true);
    int changed = 0;
    for (int y = 0; y < without.height; ++y)
      for (int x = 0; x < without.width; ++x) changed += !(without.at(x, y) == by_runs.at(x, y));
    EXPECT_GT(changed, 500);
  }
}

TEST_F(RenderTest, ShadowMaterialsDarkenWhatIsBehindByTheirAlpha) {
  Camera& cam = make_camera();
  cam.target_texture = make_render_texture(32, 32, true);
  make_object("wall", Mesh::make_quad(40, 40), flat({0.8f, 0.4f, 0.2f, 1}));
  auto m = flat({0, 0, 0, 0.5f});
  m->set_blend(BlendMode::shadow);
  m->set_render_queue(kQueueTransparent);
  make_object("shadow", Mesh::make_quad(2, 2), m).object().local_position = {0, 0, -1};
  frame();
  // Half the light kept where the shadow lies, none taken beside it.
  EXPECT_EQ(cam.target_texture->read_pixels().at(16, 16), (Rgba{102, 51, 26, 255}));
  EXPECT_EQ(cam.target_texture->read_pixels().at(1, 1), (Rgba{204, 102, 51, 255}));
}

TEST_F(RenderTest, OnlyEnabledRenderersOnActiveObjectsInTheCullingMaskAreDrawn) {
  Camera& cam = make_camera();
  cam.background_color = {0, 0, 1, 1};
  MeshRenderer& quad = make_object("quad", Mesh::make_quad(30, 30), flat({1, 1, 0, 1}));
  const Rgba yellow{255, 255, 0, 255}, blue{0, 0, 255, 255};
  struct Case {
    const char* name;
    int layer;
    uint32_t mask;
    bool renderer_enabled, object_active;
    Rgba expected;
  };
  const Case cases[] = {
      {"default mask", 0, 0xFFFFFFFFu, true, true, yellow},
      {"layer in mask", 5, 1u << 5, true, true, yellow},
      {"layer not in mask", 5, ~(1u << 5), true, true, blue},
      {"renderer disabled", 0, 0xFFFFFFFFu, false, true, blue},
      {"object inactive", 0, 0xFFFFFFFFu, true, false, blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quad.object().set_layer(c.layer);
    cam.culling_mask = c.mask;
    quad.set_enabled(c.renderer_enabled);
    quad.object().set_active(c.object_active);
    frame();
    EXPECT_EQ(screenshot(world).at(32, 24), c.expected);
  }
}

TEST_F(RenderTest, CamerasRenderInDepthOrderEachAfterItsBeforeRenderNotification) {
  std::vector<std::string> seen;
  Connection c =
      rs.before_render.connect([&](Camera& cam) { seen.push_back(cam.object().name()); });
  Camera& overlay = make_camera("overlay");
  overlay.depth = 1;
  overlay.clear_flags = ClearFlags::depth_only;
  overlay.culling_mask = 1u << 4;
  Camera& main = make_camera("main");
  main.depth = -1;
  main.background_color = {1, 0, 0, 1};
  main.culling_mask = ~(1u << 4);
  Camera& off = make_camera("off");
  off.set_enabled(false);
  Camera& texture_cam = make_camera("to texture");
  texture_cam.target_texture = make_render_texture(8, 8);
  make_object("badge", Mesh::make_quad(1, 1), flat({1, 1, 1, 1})).object().set_layer(4);

  frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"main", "to texture", "overlay"}));
  Image screen = screenshot(world);
  ASSERT_EQ(screen.width, 64);
  ASSERT_EQ(screen.height, 48);
  EXPECT_EQ(screen.at(32, 24), (Rgba{255, 255, 255, 255}));  // the overlay's badge
  EXPECT_EQ(screen.at(2, 2), (Rgba{255, 0, 0, 255}));        // main's background kept

  // A listener may prepare what its camera draws, just in time.
  seen.clear();
  Connection tint = rs.before_render.connect([&](Camera& cam) {
    if (&cam == &overlay)
      world.find("badge")->get<MeshRenderer>()->material()->set_main_color({0, 1, 0, 1});
  });
  frame();
  EXPECT_EQ(screenshot(world).at(32, 24), (Rgba{0, 255, 0, 255}));
}

TEST_F(RenderTest, TrianglesBehindOrThroughTheCameraAreClippedWithoutHarm) {
  Camera& cam = make_camera();
  cam.object().local_position = {0, 0, 0};
  cam.background_color = Color::black();
  auto mesh = std::make_shared<Mesh>();
  const float nan = std::nanf("");
  const std::vector<Vec3> vertices = {
      {-1, -1, -5}, {1, -1, -5}, {0, 1, -5},   // wholly behind
      {-3, -1, 5},  {3, -1, 5},  {0, -1, -5},  // a floor from in front to behind
      {0, 0, 0},    {1, 0, 0},   {0, 1, 0},    // in the camera's own plane
      {nan, 0, 1},  {1, 0, 1},   {0, 1, 1},    // not a number
  };
  const std::vector<uint32_t> triangles = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 99};
  mesh->set_vertices(vertices);
  mesh->set_triangles(triangles);
  make_object("odd", mesh, flat({1, 1, 1, 1}));
  frame();
  Image screen = screenshot(world);
  // Only the part of the floor in front of the near plane shows, low in the view.
  EXPECT_EQ(screen.at(32, 46), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(screen.at(32, 2), (Rgba{0, 0, 0, 255}));
}

TEST_F(RenderTest, StandardShaderAddsEmissionOnlyWithItsKeyword) {
  Camera& cam = make_camera();
  cam.target_texture = make_render_texture(8, 8);
  auto m = make_material(Shader::standard);
  m->set_main_color(Color::black());
  m->set_color("_EmissionColor", Color::from_bytes(50, 100, 150));
  MeshRenderer& r = make_object("lamp", Mesh::make_quad(20, 20), m);
  frame();
  EXPECT_EQ(cam.target_texture->read_pixels().at(4, 4), (Rgba{0, 0, 0, 255}));
  r.material()->enable_keyword("_EMISSION");
  frame();
  EXPECT_EQ(cam.target_texture->read_pixels().at(4, 4), (Rgba{50, 100, 150, 255}));

  // Lit from the default light, a white surface facing the camera is between ambient and full.
  r.material()->disable_keyword("_EMISSION");
  r.material()->set_main_color(Color::white());
  frame();
  Rgba lit = cam.target_texture->read_pixels().at(4, 4);
  EXPECT_GT(lit.r, 102);
  EXPECT_LT(lit.r, 255);
}

TEST_F(RenderTest, RenderTexturesAreCreatedOnDemandAndReleasedOnRequest) {
  Camera& cam = make_camera();
  cam.background_color = {0, 0, 1, 1};
  auto rt = make_render_texture(16, 8, false);
  EXPECT_FALSE(rt->created());
  EXPECT_TRUE(rt->read_pixels().empty());
  cam.target_texture = rt;
  frame();
  EXPECT_TRUE(rt->created());
  Image pixels = rt->read_pixels();
  EXPECT_EQ(pixels.width, 16);
  EXPECT_EQ(pixels.at(15, 7), (Rgba{0, 0, 255, 255}));

  // Copying into a readable texture, as a capture does before encoding.
  Texture readable(16, 8);
  EXPECT_TRUE(readable.copy_pixels_from(*rt, 0, 0, 16, 8));
  EXPECT_EQ(readable.read_pixels().pixels, pixels.pixels);

  rt->release();
  EXPECT_FALSE(rt->created());
  EXPECT_EQ(rt->width(), 16);
  rt->destroy();
  frame();  // a destroyed target is not drawn into, nor brought back
  EXPECT_FALSE(rt->created());
  EXPECT_EQ(screenshot(world).at(0, 0), (Rgba{0, 0, 0, 255}));
}

// Frames whose screen nobody reads skip the screen's cameras but keep the rest of the frame:
// the picture stays the last one drawn, every camera is still announced, and a camera with a
// target texture still draws.
TEST_F(RenderTest, AFrameWhoseScreenIsNotReadDrawsOnlyTextureCameras) {
  Camera& screen_camera = make_camera("screen");
  screen_camera.background_color = Color{1, 0, 0, 1};
  Camera& texture_camera = make_camera("texture");
  texture_camera.target_texture = make_render_texture(8, 8, false);
  texture_camera.background_color = Color{0, 0, 1, 1};
  std::vector<std::string> announced;
  Connection c = rs.before_render.connect(
      [&](Camera& camera) { announced.push_back(camera.object().name()); });
  frame();
  ASSERT_EQ(screenshot(world).at(5, 5), (Rgba{255, 0, 0, 255}));

  rs.set_screen_read(false);
  screen_camera.background_color = Color{0, 1, 0, 1};
  texture_camera.background_color = Color{1, 1, 0, 1};
  announced.clear();
  frame();
  EXPECT_EQ(screenshot(world).at(5, 5), (Rgba{255, 0, 0, 255}));  // the last picture drawn
  EXPECT_EQ(texture_camera.target_texture->read_pixels().at(3, 3), (Rgba{255, 255, 0, 255}));
  EXPECT_EQ(announced, (std::vector<std::string>{"screen", "texture"}));
  EXPECT_FALSE(rs.draws(screen_camera));
  EXPECT_TRUE(rs.draws(texture_camera));

  rs.set_screen_read(true);
  frame();
  EXPECT_EQ(screenshot(world).at(5, 5), (Rgba{0, 255, 0, 255}));
}

}  // namespace
}  // namespace snowy

namespace snowy {
namespace {

// The frame's clear of the screen is left out only where something paints every pixel first.
TEST_F(RenderTest, TheScreenIsClearedUnlessItsCameraCoversItWhole) {
  Camera& camera = make_camera();
  camera.clear_flags = ClearFlags::depth_only;
  const Rgba paint{10, 200, 30, 255};
  bool paints = false, says_so = false;
  Connection c = rs.before_render.connect([&](Camera&) {
    if (!paints) return;
    Image& screen = rs.screen_image();
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width / 2; ++x) screen.set(x, y, paint);
    if (says_so) rs.screen_painted();
  });
  const Rgba black{0, 0, 0, 255};
  const struct {
    bool covers, paints, says_so;
    Rgba left, right;
  } cases[] = {
      {false, false, false, black, black},
      {false, true, false, paint, black},  // a listener's painting, over the frame's clear
      {true, true, true, paint, paint},    // "painted whole": the clear was left out
      {true, true, false, black, black},   // it did not say so after all: cleared before drawing
      {true, false, false, black, black},  // last frame's picture does not stay
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE("case " + std::to_string(n++));
    camera.painted_whole_before_render = k.covers;
    paints = k.paints, says_so = k.says_so;
    frame();
    EXPECT_EQ(rs.screen_image().at(5, 7), k.left);
    if (!(k.covers && k.says_so)) {
      EXPECT_EQ(rs.screen_image().at(60, 7), k.right);
    }
  }
  camera.object().set_active(false);  // no camera at all: black
  paints = false;
  frame();
  EXPECT_EQ(rs.screen_image().at(5, 7), black);
}

}  // namespace
}  // namespace snowy
