// The colouring capture: the per-render texture-coordinate update of the region mesh (with its
// heap allocations counted), the capture render of the rectified 512 x 512 texture from a
// 1920 x 1080 camera image beside OpenCV warping the same image and region, the PNG encoding of
// the capture beside libpng's default, the capture's end-of-frame work, the file write alone and
// a whole frame with a capture beside one without.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <png.h>

#include "allocation_counter.h"
#include "app/ar_rig/region_capture.h"
#include "app/ar_rig/render_texture_camera.h"
#include "platform/ar/ar_session.h"
#include "platform/ar/camera_background.h"
#include "platform/ar/print_light_correction.h"
#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/sheet_description.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/png.h"
#include "platform/render/render_system.h"
#include "platform/render/renderer.h"
#include "platform/services/files.h"
#include "platform/services/paths.h"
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
  const double vertices = double(w.capture->vertices.size());
  state.counters["heap_allocations_per_call"] = per_call;
  state.counters["vertices"] = vertices;
  // Seconds per vertex (printed with an SI prefix: "3n" is 3 ns).
  state.counters["time_per_vertex"] = benchmark::Counter(
      vertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MeshUpdate32x32);

double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double milliseconds_of(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Two contenders timed in turn within every iteration, so that both see the same machine; the
// benchmark's own time is the first one's, and the counters give both medians and their ratio.
void interleave(benchmark::State& state, const std::function<void()>& ours,
                const std::function<void()>& theirs, const char* ours_name, const char* theirs_name,
                const char* ratio_name) {
  std::vector<double> a, b;
  ours(), theirs();  // warm
  for (auto _ : state) {
    const double ta = milliseconds_of(ours);
    const double tb = milliseconds_of(theirs);
    state.SetIterationTime(ta / 1000);
    a.push_back(ta), b.push_back(tb);
  }
  const double ma = median_of(a), mb = median_of(b);
  state.counters[ours_name] = ma;
  state.counters[theirs_name] = mb;
  state.counters[ratio_name] = mb > 0 ? ma / mb : 0;
}

#ifdef SNOWY_HAVE_OPENCV
// OpenCV's pixel coordinates put pixel centres at integers; ours (and the corners above) put
// pixel edges there: corners move by half a pixel on both sides.
cv::Point2f centre_convention(float x, float y) { return {x - 0.5f, y - 0.5f}; }

std::array<cv::Point2f, 4> output_corners() {
  return {centre_convention(0, 0), centre_convention(kOutput, 0),
          centre_convention(kOutput, kOutput), centre_convention(0, kOutput)};
}

// The homography from a plane of `scale` times the camera image's size to the output.
cv::Mat homography_for(const std::array<std::array<float, 2>, 4>& corners, float scale) {
  cv::Point2f from[4];
  for (int i = 0; i < 4; ++i)
    from[i] = centre_convention(corners[i][0] * scale, corners[i][1] * scale);
  const auto to = output_corners();
  return cv::getPerspectiveTransform(from, to.data());
}

void warp_rgba_with_opencv(const Image& frame, const cv::Mat& h, cv::Mat& out) {
  cv::Mat src(frame.height, frame.width, CV_8UC4, const_cast<uint8_t*>(frame.pixels.data()));
  cv::warpPerspective(src, out, h, cv::Size(kOutput, kOutput), cv::INTER_LINEAR,
                      cv::BORDER_REPLICATE);
}

// Both planes warped to the output, then BT.601 full-range conversion to RGBA.
struct YuvWarp {
  cv::Mat luma, chroma, planes[2], ycrcb, rgb, rgba;
  void operator()(const snowy::ar::CameraImage& image, const cv::Mat& h_luma,
                  const cv::Mat& h_chroma) {
    cv::Mat y(image.height, image.width, CV_8UC1, const_cast<uint8_t*>(image.luma.data()));
    cv::Mat c(image.chroma_height(), image.chroma_width(), CV_8UC2,
              const_cast<uint8_t*>(image.chroma.data()));
    cv::warpPerspective(y, luma, h_luma, cv::Size(kOutput, kOutput), cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
    cv::warpPerspective(c, chroma, h_chroma, cv::Size(kOutput, kOutput), cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
    cv::split(chroma, planes);                        // Cb, Cr
    cv::Mat order[3] = {luma, planes[1], planes[0]};  // Y, Cr, Cb
    cv::merge(order, 3, ycrcb);
    cv::cvtColor(ycrcb, rgb, cv::COLOR_YCrCb2RGB);
    cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);
  }
};

Image image_of(const cv::Mat& rgba) {
  Image out(kOutput, kOutput);
  if (rgba.isContinuous() && rgba.total() * rgba.elemSize() == out.pixels.size())
    std::memcpy(out.pixels.data(), rgba.data, out.pixels.size());
  return out;
}
#endif

// The capture render of the 512 x 512 texture (arg: 0 RGBA camera, 1 luminance/chrominance),
// beside OpenCV on one thread warping the same image and region (RGBA: warpPerspective; YUV: both
// planes warped, then converted), both timed in turn; PSNR of each against the sheet's truth.
void BM_CaptureRender512(benchmark::State& state) {
  const bool yuv = state.range(0) != 0;
  CaptureWorld w(32, yuv ? snowy::ar::CameraFormat::yuv : snowy::ar::CameraFormat::rgba);
  snowy::RenderSystem& rs = snowy::RenderSystem::of(*w.world);
  auto ours = [&] {
    rs.render_camera(*w.capture_camera);
    benchmark::DoNotOptimize(w.output->data().data());
  };
  const Image truth = ground_truth(w.sheet, kOutput);
#ifdef SNOWY_HAVE_OPENCV
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  const auto corners = w.area_corners_in_image();
  const cv::Mat h = homography_for(corners, 1.0f), h_chroma = homography_for(corners, 0.5f);
  const snowy::ar::CameraImage& image = w.camera->acquire(*w.world);
  cv::Mat warped;
  YuvWarp yuv_warp;
  Image camera_rgba(image.width, image.height);
  if (!yuv) camera_rgba.pixels = image.rgba.bytes();
  std::function<void()> theirs = [&] { warp_rgba_with_opencv(camera_rgba, h, warped); };
  if (yuv) theirs = [&] { yuv_warp(image, h, h_chroma); };
  interleave(state, ours, theirs, "capture_ms", "opencv_1thread_ms", "capture_over_opencv");
  state.counters["psnr_opencv_db"] = psnr(image_of(yuv ? yuv_warp.rgba : warped), truth);
  cv::setNumThreads(threads);
#else
  for (auto _ : state) state.SetIterationTime(milliseconds_of(ours) / 1000);
#endif
  state.counters["psnr_capture_db"] = psnr(w.output->read_pixels(), truth);
}
BENCHMARK(BM_CaptureRender512)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"yuv"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// libpng with its default settings: the reference for size and time.
std::vector<uint8_t> encode_png_libpng_default(const Image& image) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) png_write_row(png, image.row(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The PNG of the capture beside libpng's default encoding of the same picture, timed in turn.
void BM_EncodeCapturePng512(benchmark::State& state) {
  CaptureWorld w(32);
  snowy::RenderSystem::of(*w.world).render_camera(*w.capture_camera);
  const Image capture = w.output->read_pixels();
  size_t bytes = 0, reference_bytes = 0;
  bool round_trip = false;
  interleave(
      state,
      [&] {
        std::vector<uint8_t> png = snowy::encode_png(capture);
        bytes = png.size();
        if (!round_trip) round_trip = snowy::decode_png(png).image.pixels == capture.pixels;
      },
      [&] { reference_bytes = encode_png_libpng_default(capture).size(); }, "png_ms",
      "libpng_default_ms", "png_time_over_libpng");
  state.counters["png_bytes"] = double(bytes);
  state.counters["libpng_default_bytes"] = double(reference_bytes);
  state.counters["png_size_over_libpng"] = reference_bytes ? double(bytes) / reference_bytes : 0;
  if (!round_trip) state.SkipWithError("the PNG does not decode to the capture");
}
BENCHMARK(BM_EncodeCapturePng512)->UseManualTime()->Unit(benchmark::kMillisecond);

// A folder of the kind captures go to (the user's cache folder, on the machine's real disk),
// made for the benchmark and removed after it.
struct CacheFolder {
  std::string path = snowy::xdg_device_paths("snowy-express-bench", "").cache;
  CacheFolder() { snowy::create_directories(path); }
  ~CacheFolder() { std::filesystem::remove_all(path); }
};

// The end-of-frame step of a capture, as the render-texture camera runs it: the read-back, the
// PNG, the log lines, the file in the cache folder and the record.
void BM_CaptureEndOfFrame(benchmark::State& state) {
  CaptureWorld w(32);
  auto& camera = w.capture_camera->object().add<RenderTextureCamera>();
  w.world->step(1.0 / 60);  // the camera starts and renders into its own output
  const CacheFolder folder;
  camera.screensPath = folder.path;
  std::string path;
  for (auto _ : state) {
    path = camera.SaveOutput("capture");
    if (path.empty()) return state.SkipWithError("the capture was not saved");
  }
  const snowy::ReadResult saved = snowy::read_all(path);
  state.counters["png_bytes"] = double(saved.bytes.size());
  if (snowy::decode_png(saved.bytes).image.pixels !=
      camera.CameraOutputTexture->read_pixels().pixels)
    state.SkipWithError("the saved picture is not the output");
}
BENCHMARK(BM_CaptureEndOfFrame)->Unit(benchmark::kMillisecond);

// A whole frame of this world with a capture (MakeScreen, then the frame with its end-of-frame
// step) beside a frame with the camera live and no capture, interleaved: capture_stall_ms is
// what the capture adds to its frame.
void BM_CaptureFrame(benchmark::State& state) {
  CaptureWorld w(32);
  auto& camera = w.capture_camera->object().add<RenderTextureCamera>();
  w.world->step(1.0 / 60);
  const CacheFolder folder;
  camera.screensPath = folder.path;
  interleave(
      state,
      [&] {
        camera.MakeScreen("", "capture");
        w.world->step(1.0 / 60);
      },
      [&] {
        camera.Render_Texture_Camera->set_enabled(true);  // live, as before a capture
        w.world->step(1.0 / 60);
      },
      "capture_frame_ms", "live_frame_ms", "capture_over_live");
  state.counters["capture_stall_ms"] =
      state.counters["capture_frame_ms"] - state.counters["live_frame_ms"];
}
BENCHMARK(BM_CaptureFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The capture's light correction on its own: the light read from a probe of the sheet under a
// warm lamp on one side, then divided out of a 512 × 544 colouring texture.
void BM_CaptureLightCorrection(benchmark::State& state) {
  const snowy::ar::LoadedSheet sheet =
      snowy::ar::load_sheet(SNOWY_SOURCE_DIR "/assets/sheets/train.json");
  if (!sheet.ok()) return state.SkipWithError(sheet.error.c_str());
  const snowy::Image print = sheet.reference.picture->read_pixels();
  const snowy::ar::PixelRect area = sheet.description.colouring_area;
  const snowy::ar::PixelRect probe_area =
      snowy::ar::light_probe_area(area, print.width, print.height);
  const int pw = 192, ph = 192 * probe_area.height / probe_area.width;
  const snowy::ar::PrintReference reference(print, area, pw, ph);
  // The probe: the print in the lamp's light (nearest pixel is enough for the timing).
  std::vector<uint8_t> probe(static_cast<size_t>(pw) * ph * 4);
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      const int sx = probe_area.x + x * probe_area.width / pw,
                sy = probe_area.y + y * probe_area.height / ph;
      const uint8_t* p = &print.pixels[(static_cast<size_t>(sy) * print.width + sx) * 4];
      const float lamp = 0.5f + 0.5f * static_cast<float>(x) / pw;
      const float tint[3] = {1.0f, 0.84f, 0.6f};
      for (int c = 0; c < 3; ++c)
        probe[(static_cast<size_t>(y) * pw + x) * 4 + c] =
            static_cast<uint8_t>(p[c] * lamp * tint[c]);
      probe[(static_cast<size_t>(y) * pw + x) * 4 + 3] = 255;
    }
  std::vector<uint8_t> texture(512 * 544 * 4, 128);
  bool valid = false;
  for (auto _ : state) {
    const snowy::ar::PrintLight light = snowy::ar::estimate_print_light(probe, reference);
    snowy::ar::remove_print_light(texture, 512, 544, light);
    valid = light.valid;
    benchmark::DoNotOptimize(texture.data());
  }
  if (!valid) state.SkipWithError("no light was read from the probe");
}
BENCHMARK(BM_CaptureLightCorrection)->Unit(benchmark::kMillisecond);

// Replacing a capture-sized file in the cache folder, synced to the disk or left to the system's
// cache: what a sync costs on this machine's disk.
void BM_WriteCapturePng(benchmark::State& state) {
  const auto durability = state.range(0) ? snowy::Durability::synced : snowy::Durability::cached;
  CaptureWorld w(32);
  snowy::RenderSystem::of(*w.world).render_camera(*w.capture_camera);
  const std::vector<uint8_t> png = snowy::encode_png(w.output->read_pixels());
  const CacheFolder folder;
  const std::string path = folder.path + "/capture.png";
  for (auto _ : state)
    if (!snowy::write_all(path, png, durability).empty())
      return state.SkipWithError("cannot write");
  state.counters["png_bytes"] = double(png.size());
}
BENCHMARK(BM_WriteCapturePng)->Arg(0)->Arg(1)->ArgNames({"synced"})->Unit(benchmark::kMillisecond);

}  // namespace
