// The colouring capture: the per-render texture-coordinate update of the region mesh (with its
// heap allocations counted), the capture render of the rectified 512 x 512 texture from a
// 1920 x 1080 camera image, beside OpenCV's warpPerspective of the same image and region, and
// the PNG encoding of the capture.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "allocation_counter.h"
#include "ar/region_capture.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/camera_background.h"
#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/sheet_description.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/png.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "platform/services/services.h"

#ifdef SNOWY_HAVE_OPENCV
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using snowy::GameObject;
using snowy::Image;
using snowy::Vec3;

constexpr int kSheetPixels = 1000;  // the sheet's picture, square
constexpr snowy::ar::PixelRect kArea{200, 200, 600, 600};
constexpr float kSheetWidth = 0.2f;  // metres
constexpr int kOutput = 512;
constexpr int kRegionLayer = 8;

// A smoothly coloured sheet: broad gradients and soft blobs, as crayons make.
Image smooth_sheet() {
  Image img(kSheetPixels, kSheetPixels);
  for (int y = 0; y < kSheetPixels; ++y)
    for (int x = 0; x < kSheetPixels; ++x) {
      const float fx = x / float(kSheetPixels), fy = y / float(kSheetPixels);
      const float blob = std::exp(-((fx - 0.4f) * (fx - 0.4f) + (fy - 0.6f) * (fy - 0.6f)) * 20);
      img.set(x, y,
              {uint8_t(40 + 200 * fx), uint8_t(60 + 150 * fy * (1 - blob)),
               uint8_t(90 + 160 * blob), 255});
    }
  return img;
}

// The colouring area of the sheet resampled to size x size (4 x 4 bilinear taps per pixel).
Image ground_truth(const Image& sheet, int size) {
  snowy::Texture texture(sheet);
  Image out(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float acc[3] = {0, 0, 0};
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const float px = kArea.x + (x + (i + 0.5f) / 4) * kArea.width / size;
          const float py = kArea.y + (y + (j + 0.5f) / 4) * kArea.height / size;
          snowy::Color c = texture.sample({px / sheet.width, 1 - py / sheet.height});
          acc[0] += c.r, acc[1] += c.g, acc[2] += c.b;
        }
      out.set(x, y, snowy::Color{acc[0] / 16, acc[1] / 16, acc[2] / 16, 1}.to_rgba());
    }
  return out;
}

double psnr(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return 0;
  double se = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = double(a.pixels[i]) - double(b.pixels[i]);
    se += d * d;
    ++n;
  }
  return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (se / double(n)));
}

// A World whose synthetic camera (1920 x 1080, landscape left) sees the sheet tilted and turned,
// with the region mesh on the sheet's colouring area and the camera that renders it flat.
struct CaptureWorld {
  snowy::Log log;
  snowy::Services services;
  std::unique_ptr<snowy::World> world;
  std::shared_ptr<snowy::ar::SyntheticCamera> camera;
  Image sheet = smooth_sheet();
  snowy::ar::Pose pose = snowy::ar::sheet_pose({0.01f, -0.005f, 0.3f}, {-35, 20, 12});
  GameObject* region = nullptr;
  RegionCapture* capture = nullptr;
  snowy::Camera* capture_camera = nullptr;
  std::shared_ptr<snowy::RenderTexture> output;

  explicit CaptureWorld(int grid_vertices,
                        snowy::ar::CameraFormat format = snowy::ar::CameraFormat::rgba) {
    services.log = &log;
    world = std::make_unique<snowy::World>();
    snowy::install_services(*world, services);
    world->screen() = {1920, 1080, snowy::ScreenOrientation::landscape_left, -1};
    camera = std::make_shared<snowy::ar::SyntheticCamera>();
    camera->set_format(format, 1920, 1080);
    camera->add_sheet("bench", kSheetWidth, sheet);
    camera->set_pose("bench", pose);
    snowy::ar::install_ar_session(*world, std::make_shared<snowy::ar::ScriptedImageProvider>(),
                                  camera);
    snowy::ar::create_ar_camera(*world);

    GameObject& sheet_object = world->create("Sheet");
    sheet_object.local_position = pose.position;
    sheet_object.local_rotation = pose.rotation;
    const Vec3 a =
        snowy::ar::sheet_point(kSheetPixels, kSheetPixels, kSheetWidth, kArea.x, kArea.y);
    const Vec3 b = snowy::ar::sheet_point(kSheetPixels, kSheetPixels, kSheetWidth,
                                          kArea.x + kArea.width, kArea.y + kArea.height);
    const float w = b.x - a.x, h = a.z - b.z;
    region = &world->create("Region", &sheet_object);
    region->set_layer(kRegionLayer);
    region->local_position = (a + b) * 0.5f;
    region->add<snowy::MeshFilter>().set_shared_mesh(
        snowy::Mesh::make_grid(grid_vertices, grid_vertices, w, h, snowy::Mesh::Plane::xz));
    region->add<snowy::MeshRenderer>().set_shared_material(
        snowy::make_material(snowy::Shader::camera_background));
    capture = &region->add<RegionCapture>();
    capture->UseCustomBackgroundMaterial = true;
    capture->UseBackgroundPlane = false;
    capture->HideFromARCamera = true;
    capture->FlipY = true;  // landscape left

    GameObject& holder = world->create("RenderTextureCamera", region);
    holder.set_layer(kRegionLayer);
    holder.local_position = {0, 0.1f, 0};
    holder.set_local_euler_angles({90, 0, 0});
    capture_camera = &holder.add<snowy::Camera>();
    capture_camera->orthographic = true;
    capture_camera->orthographic_size = h / 2;
    capture_camera->near_clip_plane = 0.01f;
    capture_camera->far_clip_plane = 0.2f;
    capture_camera->depth = 1;
    capture_camera->culling_mask = 1u << kRegionLayer;
    output = snowy::make_render_texture(kOutput, kOutput, false);
    capture_camera->target_texture = output;
    for (int i = 0; i < 3; ++i) world->step(1.0 / 60);
  }
  ~CaptureWorld() { world->quit(); }

  // Corners of the colouring area in camera-image pixels: top-left, top-right, bottom-right,
  // bottom-left (landscape left shows the image as it is: viewport (x, y) is pixel (x W, (1-y) H)).
  std::array<std::array<float, 2>, 4> area_corners_in_image() const {
    const snowy::Camera& ar = *world->find("ARCamera")->get<snowy::Camera>();
    std::array<std::array<float, 2>, 4> out;
    const float px[4] = {float(kArea.x), float(kArea.x + kArea.width), float(kArea.x + kArea.width),
                         float(kArea.x)};
    const float py[4] = {float(kArea.y), float(kArea.y), float(kArea.y + kArea.height),
                         float(kArea.y + kArea.height)};
    const GameObject& sheet_object = *world->find("Sheet");
    for (int i = 0; i < 4; ++i) {
      const Vec3 local =
          snowy::ar::sheet_point(kSheetPixels, kSheetPixels, kSheetWidth, px[i], py[i]);
      const Vec3 v = ar.world_to_viewport_point(sheet_object.transform_point(local));
      out[i] = {v.x * 1920, (1 - v.y) * 1080};
    }
    return out;
  }
};

void BM_MeshUpdate32x32(benchmark::State& state) {
  CaptureWorld w(32);
  if (!w.capture->RegionMesh) {
    state.SkipWithError("the region capture did not initialise");
    return;
  }
  const uint64_t before = bench::allocation_count();
  for (auto _ : state) {
    w.capture->MeshUpdate();
    benchmark::DoNotOptimize(w.capture->uvs.data());
  }
  const double per_call = double(bench::allocation_count() - before) / double(state.iterations());
  state.counters["heap_allocations_per_call"] = per_call;
  state.counters["vertices"] = double(w.capture->vertices.size());
}
BENCHMARK(BM_MeshUpdate32x32);

#ifdef SNOWY_HAVE_OPENCV
cv::Mat warp_with_opencv(const snowy::ar::SyntheticCamera& camera,
                         const std::array<std::array<float, 2>, 4>& corners) {
  const Image& frame = camera.last_rgba();
  cv::Mat src(frame.height, frame.width, CV_8UC4, const_cast<uint8_t*>(frame.pixels.data()));
  cv::Point2f from[4], to[4] = {{0, 0}, {kOutput, 0}, {kOutput, kOutput}, {0, kOutput}};
  for (int i = 0; i < 4; ++i) from[i] = {corners[i][0], corners[i][1]};
  cv::Mat h = cv::getPerspectiveTransform(from, to);
  cv::Mat out;
  cv::warpPerspective(src, out, h, cv::Size(kOutput, kOutput), cv::INTER_LINEAR,
                      cv::BORDER_REPLICATE);
  return out;
}
#endif

// Arg: 0 RGBA camera, 1 luminance/chrominance camera.
void BM_CaptureRender512(benchmark::State& state) {
  const auto format = state.range(0) ? snowy::ar::CameraFormat::yuv : snowy::ar::CameraFormat::rgba;
  CaptureWorld w(32, format);
  snowy::RenderSystem& rs = snowy::RenderSystem::of(*w.world);
  for (auto _ : state) {
    rs.render_camera(*w.capture_camera);
    benchmark::DoNotOptimize(w.output->data().data());
  }
  const Image truth = ground_truth(w.sheet, kOutput);
  state.counters["psnr_capture_db"] = psnr(w.output->read_pixels(), truth);

#ifdef SNOWY_HAVE_OPENCV
  if (format == snowy::ar::CameraFormat::rgba) {
    const auto corners = w.area_corners_in_image();
    constexpr int kRounds = 30;
    auto time_of = [&](auto&& fn) {
      fn();  // warm
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kRounds; ++i) fn();
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                 .count() /
             kRounds;
    };
    const double ours = time_of([&] { rs.render_camera(*w.capture_camera); });
    cv::Mat warped;
    const double theirs = time_of([&] { warped = warp_with_opencv(*w.camera, corners); });
    Image cv_image(kOutput, kOutput);
    std::memcpy(cv_image.pixels.data(), warped.data, cv_image.pixels.size());
    // OpenCV spreads the warp over its worker threads; the capture runs on the main thread.
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const double theirs_one_thread =
        time_of([&] { warped = warp_with_opencv(*w.camera, corners); });
    cv::setNumThreads(threads);
    state.counters["capture_ms"] = ours;
    state.counters["opencv_ms"] = theirs;
    state.counters["opencv_1thread_ms"] = theirs_one_thread;
    state.counters["opencv_threads"] = threads;
    state.counters["capture_over_opencv"] = ours / theirs;
    state.counters["capture_over_opencv_1thread"] = ours / theirs_one_thread;
    state.counters["psnr_opencv_db"] = psnr(cv_image, truth);
  }
#endif
}
BENCHMARK(BM_CaptureRender512)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef SNOWY_HAVE_OPENCV
void BM_OpenCvWarpPerspective512(benchmark::State& state) {
  CaptureWorld w(2);
  const auto corners = w.area_corners_in_image();
  for (auto _ : state) {
    cv::Mat out = warp_with_opencv(*w.camera, corners);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvWarpPerspective512)->Unit(benchmark::kMillisecond);
#endif

void BM_EncodeCapturePng512(benchmark::State& state) {
  CaptureWorld w(32);
  snowy::RenderSystem::of(*w.world).render_camera(*w.capture_camera);
  const Image capture = w.output->read_pixels();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> png = snowy::encode_png(capture);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeCapturePng512)->Unit(benchmark::kMillisecond);

}  // namespace
