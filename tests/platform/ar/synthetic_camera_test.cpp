#include "platform/ar/synthetic_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "platform/ar/display_transform.h"
#include "platform/core/worker_pool.h"
#include "tests/platform/ar/ar_fixture.h"

namespace snowy::ar::test {
namespace {

// The camera image as RGBA, whatever its format.
Image rgba_of(const CameraImage& image) {
  if (image.format == CameraFormat::yuv)
    return yuv_to_rgba(image.width, image.height, image.luma, image.chroma);
  Image out(image.width, image.height);
  out.pixels = image.rgba;
  return out;
}

// Where a point of the sheet (fractions across and down the picture) lies in the camera image,
// the way the app sees it: the tracked image's world point, projected by the AR camera, mapped
// by the display transform.
Vec2 image_pixel_of(const TrackedImage& sheet, const Camera& camera, const Mat4& display,
                    const CameraImage& image, float across, float down) {
  const Vec3 local{(across - 0.5f) * sheet.size().x, 0, (0.5f - down) * sheet.size().y};
  const Vec3 world = sheet.object().transform_point(local);
  const Vec3 viewport = camera.world_to_viewport_point(world);
  const Vec2 uv = viewport_to_image(display, {viewport.x, viewport.y});
  return {uv.x * image.width, uv.y * image.height};
}

Rgba pixel(const Image& img, Vec2 p) {
  return img.at(std::clamp(static_cast<int>(p.x), 0, img.width - 1),
                std::clamp(static_cast<int>(p.y), 0, img.height - 1));
}

struct PoseCase {
  Vec3 position, euler;
  ScreenOrientation orientation;
  CameraFormat format;
};

void PrintTo(const PoseCase& c, std::ostream* os) {
  *os << "at (" << c.position.x << ", " << c.position.y << ", " << c.position.z << ") turned ("
      << c.euler.x << ", " << c.euler.y << ", " << c.euler.z << "), orientation "
      << static_cast<int>(c.orientation) << (c.format == CameraFormat::yuv ? ", yuv" : ", rgba");
}

class SyntheticCameraTest : public ArWorld, public ::testing::WithParamInterface<PoseCase> {};

// The sheet shows where the AR camera's projection says: each quadrant's colour just inside
// each corner, the centre disc at the sheet's centre.
TEST_P(SyntheticCameraTest, SheetAppearsWhereTheArCameraProjectsIt) {
  const PoseCase& c = GetParam();
  world().screen().orientation = c.orientation;
  if (c.orientation == ScreenOrientation::landscape_left ||
      c.orientation == ScreenOrientation::landscape_right)
    world().screen() = {1334, 750, c.orientation};
  synthetic().set_format(c.format, 1280, 720);
  place(sheet_pose(c.position, c.euler));
  frame();
  const TrackedImage* sheet = manager().find("sheet");
  ASSERT_NE(sheet, nullptr);
  const CameraImage& image = synthetic().acquire(world());
  const Image rgba = rgba_of(image);
  const Mat4& display = background().geometry().transform;

  const struct {
    float across, down;
    Rgba colour;
  } points[] = {{0.04f, 0.04f, kRed},
                {0.96f, 0.04f, kGreen},
                {0.04f, 0.96f, kBlue},
                {0.96f, 0.96f, kYellow},
                {0.5f, 0.5f, kMagenta}};
  for (const auto& p : points) {
    const Vec2 at = image_pixel_of(*sheet, camera(), display, image, p.across, p.down);
    EXPECT_TRUE(near(pixel(rgba, at), p.colour, 16))
        << "at (" << p.across << ", " << p.down << ") pixel " << at.x << ", " << at.y << ": "
        << text(pixel(rgba, at)) << " instead of " << text(p.colour);
  }
  // A frontal sheet straight ahead is centred in the image.
  if (c.position.x == 0 && c.position.y == 0 && c.euler == Vec3{}) {
    const Vec2 centre = image_pixel_of(*sheet, camera(), display, image, 0.5f, 0.5f);
    EXPECT_NEAR(centre.x, image.width / 2.0f, 0.01f);
    EXPECT_NEAR(centre.y, image.height / 2.0f, 0.01f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Poses, SyntheticCameraTest,
    ::testing::Values(
        PoseCase{{0, 0, 0.4f}, {}, ScreenOrientation::portrait, CameraFormat::rgba},
        PoseCase{
            {0.03f, -0.04f, 0.45f}, {25, -15, 10}, ScreenOrientation::portrait, CameraFormat::rgba},
        PoseCase{{0, 0, 0.4f}, {}, ScreenOrientation::landscape_left, CameraFormat::rgba},
        PoseCase{{-0.05f, 0.02f, 0.5f},
                 {-30, 20, -5},
                 ScreenOrientation::landscape_right,
                 CameraFormat::yuv},
        PoseCase{{0.02f, 0.03f, 0.42f},
                 {10, 10, 90},
                 ScreenOrientation::portrait_upside_down,
                 CameraFormat::yuv}));

TEST_F(ArWorld, YuvPlanesDecodeToTheRgbaImage) {
  // A smooth sheet, as crayons colour it: chrominance at half resolution loses nothing there.
  Image smooth(200, 283);
  for (int y = 0; y < smooth.height; ++y)
    for (int x = 0; x < smooth.width; ++x)
      smooth.set(x, y, {uint8_t(40 + x), uint8_t(230 - y * 0.6), uint8_t(90 + (x + y) / 4), 255});
  synthetic().set_look("sheet", smooth);
  synthetic().set_pose("sheet", sheet_pose({0.01f, 0, 0.35f}, {15, 5, 0}));
  synthetic().set_format(CameraFormat::rgba, 640, 480);
  const Image rgba = rgba_of(synthetic().acquire(world()));
  synthetic().set_format(CameraFormat::yuv, 640, 480);
  const CameraImage& yuv = synthetic().acquire(world());
  ASSERT_EQ(yuv.luma.size(), 640u * 480);
  ASSERT_EQ(yuv.chroma.size(), 320u * 240 * 2);
  const Image decoded = rgba_of(yuv);
  // Away from the sheet's edge (where a 2 x 2 block mixes sheet and table) every channel is
  // within rounding.
  int worst = 0;
  for (int y = 200; y < 280; ++y)
    for (int x = 280; x < 360; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const int i = (y * 640 + x) * 4 + ch;
        worst = std::max(worst, std::abs(rgba.pixels[i] - decoded.pixels[i]));
      }
  EXPECT_LE(worst, 3);
  double sum = 0;
  for (size_t i = 0; i < rgba.pixels.size(); ++i)
    if (i % 4 != 3) sum += std::abs(rgba.pixels[i] - decoded.pixels[i]);
  EXPECT_LT(sum / (640.0 * 480 * 3), 1.5);
}

TEST_F(ArWorld, FrameIsRenderedAgainOnlyWhenSomethingShownChanges) {
  synthetic().set_format(CameraFormat::rgba, 320, 240);
  const uint64_t empty_table = synthetic().acquire(world()).version;
  EXPECT_EQ(synthetic().acquire(world()).version, empty_table);
  synthetic().place("sheet");
  const uint64_t with_sheet = synthetic().acquire(world()).version;
  EXPECT_NE(with_sheet, empty_table);
  synthetic().set_pose("sheet", default_sheet_pose());  // the same pose
  EXPECT_EQ(synthetic().acquire(world()).version, with_sheet);
  world().screen().orientation = ScreenOrientation::landscape_left;
  EXPECT_NE(synthetic().acquire(world()).version, with_sheet);
}

// The rows of the picture are shared out over the drawing threads: the frames are the same
// bytes on one thread and on several, for sheets near and far, turned, seen from behind and
// partly outside the picture, in both formats.
TEST_F(ArWorld, FramesAreTheSameBytesOnOneThreadAndOnSeveral) {
  const Pose poses[] = {default_sheet_pose(), sheet_pose({0.05f, 0.02f, 0.3f}, {40, 20, 30}),
                        sheet_pose({-0.12f, 0, 0.25f}, {0, 0, 80}),
                        sheet_pose({0, 0, 0.9f}, {180, 0, 10})};
  std::vector<std::vector<uint8_t>> frames[2];
  for (int run = 0; run < 2; ++run) {
    WorkerPool::resize_shared(run == 0 ? 1 : 4);
    for (CameraFormat format : {CameraFormat::rgba, CameraFormat::yuv})
      for (const Pose& pose : poses) {
        synthetic().set_format(format, 333, 201);
        place(pose);
        const CameraImage& image = synthetic().acquire(world());
        frames[run].push_back(format == CameraFormat::rgba ? image.rgba : image.luma);
        if (format == CameraFormat::yuv) frames[run].push_back(image.chroma);
      }
  }
  WorkerPool::resize_shared(WorkerPool::default_thread_count());
  ASSERT_EQ(frames[0].size(), frames[1].size());
  for (size_t i = 0; i < frames[0].size(); ++i) EXPECT_TRUE(frames[0][i] == frames[1][i]) << i;
}

// A YUV frame is drawn and converted band by band: its planes are the RGBA frame's converted
// whole, for an odd height (the last band ends on a row of its own) and sheets that cover bands
// partly, several or none.
TEST_F(ArWorld, YuvFrameIsTheRgbaFrameConvertedWhole) {
  const Pose poses[] = {default_sheet_pose(), sheet_pose({0.05f, 0.02f, 0.3f}, {40, 20, 30}),
                        sheet_pose({-0.12f, 0, 0.25f}, {0, 0, 80}),
                        sheet_pose({0.02f, 0.1f, 0.6f}, {10, 0, 0})};
  for (const Pose& pose : poses) {
    place(pose);
    synthetic().set_format(CameraFormat::rgba, 333, 201);
    const CameraImage& rgba_frame = synthetic().acquire(world());
    Image rgba(rgba_frame.width, rgba_frame.height);
    rgba.pixels = rgba_frame.rgba.bytes();
    std::vector<uint8_t> luma, chroma;
    rgba_to_yuv(rgba, luma, chroma);
    synthetic().set_format(CameraFormat::yuv, 333, 201);
    const CameraImage& yuv = synthetic().acquire(world());
    EXPECT_TRUE(yuv.luma.bytes() == luma) << pose.position.x;
    EXPECT_TRUE(yuv.chroma.bytes() == chroma) << pose.position.x;
  }
}

// The display transform for each orientation: where the screen's top-left corner lands in the
// image (u from the left, v from the top) and what shows at the centre.
TEST(DisplayGeometry, TurnsTheImageToTheScreen) {
  const CameraIntrinsics k = pinhole_intrinsics(1920, 1080);
  const struct {
    ScreenOrientation orientation;
    int w, h;
    Vec2 top_left;
  } cases[] = {{ScreenOrientation::landscape_left, 1920, 1080, {0, 0}},
               {ScreenOrientation::portrait, 1080, 1920, {0, 1}},
               {ScreenOrientation::landscape_right, 1920, 1080, {1, 1}},
               {ScreenOrientation::portrait_upside_down, 1080, 1920, {1, 0}}};
  for (const auto& c : cases) {
    const DisplayGeometry g = display_geometry(k, c.w, c.h, c.orientation);
    const Vec2 tl = viewport_to_image(g.transform, {0, 1});
    EXPECT_NEAR(tl.x, c.top_left.x, 1e-5) << static_cast<int>(c.orientation);
    EXPECT_NEAR(tl.y, c.top_left.y, 1e-5) << static_cast<int>(c.orientation);
    const Vec2 centre = viewport_to_image(g.transform, {0.5f, 0.5f});
    EXPECT_NEAR(centre.x, 0.5f, 1e-6);
    EXPECT_NEAR(centre.y, 0.5f, 1e-6);
    const Vec2 back = image_to_viewport(g.transform, tl);
    EXPECT_NEAR(back.x, 0, 1e-5);
    EXPECT_NEAR(back.y, 1, 1e-5);
  }
  // A portrait screen taller than the turned image crops the image's short side; the long side
  // fills the height, so the AR camera sees 60 degrees vertically.
  const DisplayGeometry g = display_geometry(k, 750, 1334, ScreenOrientation::portrait);
  EXPECT_FLOAT_EQ(g.visible_y, 1);
  EXPECT_NEAR(g.visible_x, (750.0f / 1334) / (1080.0f / 1920), 1e-6);
  EXPECT_NEAR(g.field_of_view, 60, 1e-3);
  EXPECT_NEAR(g.transform(1, 0), -g.visible_x, 1e-6);
  EXPECT_NEAR(g.transform(1, 1), 0, 1e-6);
}

}  // namespace
}  // namespace snowy::ar::test
