#include "platform/ar/camera_background.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/ar/background_plane.h"
#include "platform/ar/components.h"
#include "platform/core/fields.h"
#include "platform/render/renderer.h"
#include "tests/platform/ar/ar_fixture.h"

namespace snowy::ar::test {
namespace {

// Inset points of the sheet (fractions across and down) and the colour printed there.
struct SheetPoint {
  float across, down;
  Rgba colour;
};
constexpr SheetPoint kPoints[] = {{0.05f, 0.05f, kRed},
                                  {0.95f, 0.05f, kGreen},
                                  {0.05f, 0.95f, kBlue},
                                  {0.95f, 0.95f, kYellow},
                                  {0.5f, 0.5f, kMagenta}};

Vec3 viewport_of(const TrackedImage& sheet, const Camera& camera, float across, float down) {
  const Vec3 local{(across - 0.5f) * sheet.size().x, 0, (0.5f - down) * sheet.size().y};
  return camera.world_to_viewport_point(sheet.object().transform_point(local));
}

Rgba sample(const Material& m, Vec2 uv) {
  // The camera-background shader's choice: the planes when a luminance plane is live.
  if (auto y = m.texture(kTextureY)) {
    const float l = y->sample(uv).r;
    const Color c = m.texture(kTextureCbCr)->sample(uv);
    const float cb = c.r - 0.5f, cr = c.g - 0.5f;
    return Color{l + 1.402f * cr, l - 0.344136f * cb - 0.714136f * cr, l + 1.772f * cb, 1}
        .to_rgba();
  }
  return m.texture(kTextureRgba)->sample(uv).to_rgba();
}

TEST_F(ArWorld, CameraBackgroundIsFoundByItsClassNameWithItsMaterial) {
  register_ar_components(world().component_classes());
  ASSERT_EQ(find_object(world(), "@CameraBackground"), &ar_camera());
  ASSERT_EQ(find_component(ar_camera(), "CameraBackground"), &background());
  const auto material = background().material();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->shader(), Shader::camera_background);
  EXPECT_EQ(ar_camera().name(), "ARCamera");
  EXPECT_EQ(world().find_with_tag("MainCamera"), &ar_camera());
}

TEST_F(ArWorld, MaterialHoldsTheFrameUnderFixedTextureNames) {
  const Material& m = *background().material();
  EXPECT_TRUE(m.texture_names().empty()) << "no textures before the first frame";
  frame();
  auto rgba = m.texture(kTextureRgba);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(rgba->format(), TextureFormat::rgba8);
  EXPECT_EQ(rgba->width(), 1920);
  EXPECT_EQ(rgba->height(), 1080);
  EXPECT_EQ(m.texture(kTextureY), nullptr);
  EXPECT_EQ(m.get_matrix(kDisplayTransformProperty), background().geometry().transform);
  EXPECT_NEAR(camera().field_of_view, 60, 1e-3);
  EXPECT_EQ(camera().clear_flags, ClearFlags::depth_only);

  place(default_sheet_pose());
  frame();
  EXPECT_EQ(m.texture(kTextureRgba), rgba) << "a new frame keeps the texture objects";

  synthetic().set_format(CameraFormat::yuv, 640, 480);
  frame();
  EXPECT_EQ(m.texture(kTextureRgba), nullptr);
  auto y = m.texture(kTextureY), cbcr = m.texture(kTextureCbCr);
  ASSERT_NE(y, nullptr);
  ASSERT_NE(cbcr, nullptr);
  EXPECT_EQ(y->format(), TextureFormat::r8);
  EXPECT_EQ(y->width(), 640);
  EXPECT_EQ(cbcr->format(), TextureFormat::rg8);
  EXPECT_EQ(cbcr->width(), 320);
  EXPECT_EQ(cbcr->height(), 240);
  // 640 x 480 turned is wider than the screen: the full height shows, 4:3 gives 60 degrees.
  EXPECT_NEAR(camera().field_of_view, 60, 1e-3);
}

// The frame is not copied onto the material: its textures show the frame source's own stores,
// also after the frame was painted and read. A reader keeping a texture's store (as a capture
// does while it reads) keeps that frame's bytes while the next frame arrives.
TEST_F(ArWorld, TheTexturesShowTheFrameWhereItLiesAndKeepItWhileTheNextArrives) {
  const Material& m = *background().material();
  for (CameraFormat format : {CameraFormat::rgba, CameraFormat::yuv}) {
    SCOPED_TRACE(format == CameraFormat::rgba ? "rgba" : "yuv");
    synthetic().set_format(format, 640, 480);
    place(sheet_pose({0.02f, 0.01f, 0.38f}, {20, 10, -8}));
    frame();
    const Image first_screen = screenshot(world());
    const CameraImage& image = synthetic().acquire(world());
    struct Plane {
      const char* texture;
      const SharedPixels& pixels;
    };
    const std::vector<Plane> planes =
        format == CameraFormat::rgba
            ? std::vector<Plane>{{kTextureRgba, image.rgba}}
            : std::vector<Plane>{{kTextureY, image.luma}, {kTextureCbCr, image.chroma}};
    std::vector<SharedPixels::Store> kept;
    std::vector<std::vector<uint8_t>> bytes;
    for (const Plane& plane : planes) {
      std::shared_ptr<const Texture> t = m.texture(plane.texture);
      ASSERT_NE(t, nullptr) << plane.texture;
      EXPECT_EQ(t->shared_store(), plane.pixels.store()) << plane.texture << " was copied";
      EXPECT_EQ(t->data().data(), plane.pixels.data()) << plane.texture;
      kept.push_back(t->shared_store());
      bytes.push_back(*kept.back());
    }

    place(sheet_pose({-0.03f, 0.0f, 0.35f}, {-10, 15, 4}));
    frame();
    EXPECT_NE(screenshot(world()).pixels, first_screen.pixels) << "the new frame is shown";
    for (size_t i = 0; i < planes.size(); ++i) {
      std::shared_ptr<const Texture> t = m.texture(planes[i].texture);
      EXPECT_EQ(t->shared_store(), planes[i].pixels.store()) << "the next frame, not copied";
      EXPECT_NE(t->shared_store(), kept[i]);
      EXPECT_EQ(*kept[i], bytes[i]) << planes[i].texture << ": the kept frame changed";
    }
  }
}

// What the user sees: the camera image painted behind the scene, the sheet where the AR camera
// projects it.
TEST_F(ArWorld, ScreenShowsTheSheetWhereTheArCameraProjectsIt) {
  place(sheet_pose({0.02f, 0.01f, 0.38f}, {20, 10, -8}));
  frame();
  const TrackedImage* sheet = manager().find("sheet");
  ASSERT_NE(sheet, nullptr);
  const Image screen = screenshot(world());
  ASSERT_EQ(screen.width, 750);
  for (const SheetPoint& p : kPoints) {
    const Vec3 v = viewport_of(*sheet, camera(), p.across, p.down);
    const int x = std::clamp(static_cast<int>(v.x * 750), 0, 749);
    const int y = std::clamp(static_cast<int>((1 - v.y) * 1334), 0, 1333);
    EXPECT_TRUE(near(screen.at(x, y), p.colour, 16))
        << p.across << ", " << p.down << ": " << text(screen.at(x, y));
  }
}

// The region capture's texture coordinates (its per-render mapping with the portrait flags of
// the orientation companion: mirror both, then swap) sample the sheet from either source: the
// framework's background material with its display transform, and the background plane's
// material with the plane's overhang.
TEST_F(ArWorld, RegionCaptureMappingSamplesTheSheetFromBothSources) {
  GameObject& plane = create_background_plane(world(), ar_camera());
  for (CameraFormat format : {CameraFormat::rgba, CameraFormat::yuv}) {
    synthetic().set_format(format, 1280, 720);
    place(sheet_pose({-0.01f, 0.02f, 0.4f}, {-15, 20, 5}));
    frame();
    const TrackedImage* sheet = manager().find("sheet");
    ASSERT_NE(sheet, nullptr);

    // Framework source: factors from row 1 of the display transform.
    const Material& background_material = *background().material();
    const Mat4 display = background_material.get_matrix(kDisplayTransformProperty);
    const float a = display(1, 0), b = display(1, 1);
    const float fx = std::fabs(a) > 0.01f ? a : 1, fy = std::fabs(b) > 0.01f ? -std::fabs(b) : 1;
    // Plane source: the plane's overhang.
    Vec2 max{0, 0};
    const Mesh& plane_mesh = *plane.get<MeshFilter>()->shared_mesh();
    for (const Vec3& vertex : plane_mesh.vertices()) {
      const Vec3 v = camera().world_to_viewport_point(plane.transform_point(vertex));
      max = {std::max(max.x, v.x), std::max(max.y, v.y)};
    }
    const float kx = 1 / ((max.x - 1) * 2 + 1), ky = 1 / ((max.y - 1) * 2 + 1);
    const Material& plane_material = *plane.get<MeshRenderer>()->shared_material();

    for (const SheetPoint& p : kPoints) {
      const Vec3 v = viewport_of(*sheet, camera(), p.across, p.down);
      auto portrait_flags = [](float u, float w) { return Vec2{1 - w, 1 - u}; };
      const Vec2 framework_uv = portrait_flags(fx * (v.x - 0.5f) + 0.5f, fy * (v.y - 0.5f) + 0.5f);
      const Vec2 plane_uv = portrait_flags((v.x - 0.5f) * kx + 0.5f, (v.y - 0.5f) * ky + 0.5f);
      EXPECT_TRUE(near(sample(background_material, framework_uv), p.colour, 20))
          << "framework " << p.across << ", " << p.down << ": "
          << text(sample(background_material, framework_uv));
      EXPECT_TRUE(near(sample(plane_material, plane_uv), p.colour, 20))
          << "plane " << p.across << ", " << p.down << ": "
          << text(sample(plane_material, plane_uv));
    }
  }
}

}  // namespace
}  // namespace snowy::ar::test
