#include "platform/ar/synthetic_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ar/display_transform.h"
#include "platform/ar/tracked_image_manager.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace snowy::ar {

// A sheet's picture with its mip levels (each half the size of the one before, box filtered).
struct SyntheticCamera::Picture {
  std::vector<Image> levels;

  explicit Picture(Image image) {
    levels.push_back(std::move(image));
    while (levels.back().width >= 4 && levels.back().height >= 4)
      levels.push_back(half(levels.back()));
  }
  static Image half(const Image& src) {
    Image out(src.width / 2, src.height / 2);
    for (int y = 0; y < out.height; ++y) {
      const uint8_t* a = src.row(2 * y);
      const uint8_t* b = src.row(2 * y + 1);
      uint8_t* o = out.row(y);
      for (int x = 0; x < out.width; ++x)
        for (int c = 0; c < 4; ++c) {
          const int i = 8 * x + c;
          o[4 * x + c] = static_cast<uint8_t>((a[i] + a[i + 4] + b[i] + b[i + 4] + 2) / 4);
        }
    }
    return out;
  }
};

namespace {

constexpr float kDefaultSheetWidth = 0.210f;  // A4, for a look without a reference image
constexpr uint8_t kPaperBack[4] = {236, 234, 228, 255};

raster::Sampler sampler_of(const Image& img) {
  raster::Sampler s;
  s.data = img.pixels.data();
  s.width = img.width, s.height = img.height, s.channels = 4;
  s.fwidth = static_cast<float>(img.width), s.fheight = static_cast<float>(img.height);
  return s;
}

// Bilinear sample of an RGBA picture at pixel coordinates (texel centres at i + 0.5), with 8-bit
// weights, as an opaque packed pixel. Coordinates lie within the picture (0 .. size).
inline uint32_t sample(const raster::Sampler& s, float x, float y) {
  x -= 0.5f, y -= 0.5f;
  // x, y >= -0.5, so truncating x + 1 is floor(x) + 1.
  const int xi = static_cast<int>(x + 1.0f) - 1, yi = static_cast<int>(y + 1.0f) - 1;
  const uint32_t wx = static_cast<uint32_t>((x - static_cast<float>(xi)) * 256.0f + 0.5f);
  const uint32_t wy = static_cast<uint32_t>((y - static_cast<float>(yi)) * 256.0f + 0.5f);
  const int wmax = s.width - 1, hmax = s.height - 1;
  const int x0 = std::clamp(xi, 0, wmax), x1 = std::clamp(xi + 1, 0, wmax);
  const int y0 = std::clamp(yi, 0, hmax), y1 = std::clamp(yi + 1, 0, hmax);
  return raster::blend_rgba8(s, x0, x1, y0, y1, std::min(wx, 256u), std::min(wy, 256u)) |
         0xFF000000u;
}

// Narrows [first, last] (pixel offsets along a row) to the pixels whose sheet point
// (a / s, b / s), with a, b, s stepping by da, db, ds per pixel, may lie on the sheet of w x h
// (|a| <= s w / 2, |b| <= s h / 2, s > 0: linear in the offset), plus one pixel on each side.
void sheet_span(double a, double b, double s, double da, double db, double ds, double w, double h,
                int& first, int& last) {
  double lo = first, hi = last;
  // c + dc k >= 0 for the offsets k kept.
  auto keep = [&](double c, double dc) {
    if (dc > 0)
      lo = std::max(lo, -c / dc);
    else if (dc < 0)
      hi = std::min(hi, -c / dc);
    else if (c < 0)
      lo = hi + 2;
  };
  keep(s, ds);
  keep(a + s * w / 2, da + ds * w / 2);
  keep(s * w / 2 - a, ds * w / 2 - da);
  keep(b + s * h / 2, db + ds * h / 2);
  keep(s * h / 2 - b, ds * h / 2 - db);
  if (!(lo <= hi)) {
    first = last + 1;
    return;
  }
  first = std::max(first, static_cast<int>(std::floor(lo)) - 1);
  last = std::min(last, static_cast<int>(std::ceil(hi)) + 1);
}

// Where a row segment starts on the sheet: a / s and b / s are the sheet point of its first
// pixel; the three change by da, db, ds per pixel.
struct SegmentStart {
  double a, b, s, da, db, ds;
};
struct SheetSampling {
  raster::Sampler picture;
  float inv_w, inv_h;  // 1 / the sheet's size in metres
  float tex_w, tex_h;  // the picture's size in pixels
  bool front;
};

// Draws the pixels of a row segment (a tile's width at most, so single precision keeps its
// positions within a thousandth of a texel) that lie on the sheet.
void draw_segment(uint8_t* p, int n, const SegmentStart& at, const SheetSampling& sheet) {
  const float a0 = static_cast<float>(at.a), b0 = static_cast<float>(at.b);
  const float s0 = static_cast<float>(at.s);
  const float da = static_cast<float>(at.da), db = static_cast<float>(at.db);
  const float ds = static_cast<float>(at.ds);
  int k = 0;
#if defined(__SSE2__)
  // Four pixels at a time: the same single-precision arithmetic as the loop below, then the
  // texels of the pixels on the sheet one by one.
  const raster::Sampler& pic = sheet.picture;
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1), half = _mm_set1_ps(0.5f);
  const __m128 steps = _mm_set_ps(3, 2, 1, 0);
  const __m128 x_max = _mm_set1_ps(static_cast<float>(pic.width - 1));
  const __m128 y_max = _mm_set1_ps(static_cast<float>(pic.height - 1));
  for (; k + 4 <= n; k += 4) {
    const __m128 fk = _mm_add_ps(_mm_set1_ps(static_cast<float>(k)), steps);
    const __m128 s = _mm_add_ps(_mm_set1_ps(s0), _mm_mul_ps(_mm_set1_ps(ds), fk));
    const __m128 rs = _mm_div_ps(one, s);
    const __m128 a = _mm_add_ps(_mm_set1_ps(a0), _mm_mul_ps(_mm_set1_ps(da), fk));
    const __m128 b = _mm_add_ps(_mm_set1_ps(b0), _mm_mul_ps(_mm_set1_ps(db), fk));
    const __m128 u = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(a, rs), _mm_set1_ps(sheet.inv_w)), half);
    const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(b, rs), _mm_set1_ps(sheet.inv_h)), half);
    const __m128 on = _mm_and_ps(
        _mm_and_ps(_mm_cmpgt_ps(s, zero), _mm_and_ps(_mm_cmpge_ps(u, zero), _mm_cmple_ps(u, one))),
        _mm_and_ps(_mm_cmpge_ps(v, zero), _mm_cmple_ps(v, one)));
    const int mask = _mm_movemask_ps(on);
    if (!mask) continue;
    if (!sheet.front) {
      for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) std::memcpy(p + 4 * (k + i), kPaperBack, 4);
      continue;
    }
    // sample(): texel centres at i + 0.5, floor by truncating x + 1 (x >= -0.5), weights in
    // 256ths, indices clamped to the picture.
    const __m128 x = _mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps(sheet.tex_w)), half);
    const __m128 y = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(one, v), _mm_set1_ps(sheet.tex_h)), half);
    const __m128i xi = _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(x, one)), _mm_set1_epi32(1));
    const __m128i yi = _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(y, one)), _mm_set1_epi32(1));
    const __m128 fx = _mm_cvtepi32_ps(xi), fy = _mm_cvtepi32_ps(yi);
    const __m128 k256 = _mm_set1_ps(256.0f);
    alignas(16) int32_t wx[4], wy[4], x0[4], x1[4], y0[4], y1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(wx),
                    _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, fx), k256), half)));
    _mm_store_si128(reinterpret_cast<__m128i*>(wy),
                    _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(y, fy), k256), half)));
    auto clamp_index = [&](__m128 f, __m128 top) {
      return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(f, zero), top));
    };
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), clamp_index(fx, x_max));
    _mm_store_si128(reinterpret_cast<__m128i*>(x1), clamp_index(_mm_add_ps(fx, one), x_max));
    _mm_store_si128(reinterpret_cast<__m128i*>(y0), clamp_index(fy, y_max));
    _mm_store_si128(reinterpret_cast<__m128i*>(y1), clamp_index(_mm_add_ps(fy, one), y_max));
    for (int i = 0; i < 4; ++i) {
      if (!(mask & (1 << i))) continue;
      const uint32_t texel =
          raster::blend_rgba8(pic, x0[i], x1[i], y0[i], y1[i], std::min<uint32_t>(wx[i], 256u),
                              std::min<uint32_t>(wy[i], 256u)) |
          0xFF000000u;
      std::memcpy(p + 4 * (k + i), &texel, 4);
    }
  }
#endif
  for (p += 4 * k; k < n; ++k, p += 4) {
    const float fk = static_cast<float>(k);
    const float s = s0 + ds * fk;
    if (s <= 0) continue;  // behind the camera
    const float rs = 1.0f / s;
    const float u = (a0 + da * fk) * rs * sheet.inv_w + 0.5f;
    const float v_up = (b0 + db * fk) * rs * sheet.inv_h + 0.5f;
    if (!(u >= 0 && u <= 1 && v_up >= 0 && v_up <= 1)) continue;
    if (!sheet.front) {
      std::memcpy(p, kPaperBack, 4);
      continue;
    }
    const uint32_t texel = sample(sheet.picture, u * sheet.tex_w, (1 - v_up) * sheet.tex_h);
    std::memcpy(p, &texel, 4);
  }
}

// A table of light wood with a faint grain, the same for every frame of a size.
void paint_table(Image& img) {
  for (int y = 0; y < img.height; ++y) {
    uint8_t* p = img.row(y);
    for (int x = 0; x < img.width; ++x, p += 4) {
      const float grain = std::sin(0.013f * y + 2.5f * std::sin(0.0021f * x + 0.004f * y));
      const float shade = 8.0f * grain + 3.0f * std::sin(0.11f * y + 0.7f * std::sin(0.01f * x));
      p[0] = static_cast<uint8_t>(std::clamp(196.0f + shade, 0.0f, 255.0f));
      p[1] = static_cast<uint8_t>(std::clamp(164.0f + 0.85f * shade, 0.0f, 255.0f));
      p[2] = static_cast<uint8_t>(std::clamp(122.0f + 0.7f * shade, 0.0f, 255.0f));
      p[3] = 255;
    }
  }
}

// 3 x 3 matrices, row major.
struct M3 {
  double m[3][3];
};
M3 mul(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}
bool invert(const M3& a, M3& out) {
  const auto& m = a.m;
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 1e-12)) return false;
  const double k = 1.0 / det;
  out.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
  out.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
  out.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
  out.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
  out.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
  out.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
  out.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
  out.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
  out.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
  return true;
}

// The signed permutation that turns shown-image pixel offsets (x right, y up) into sensor pixel
// offsets (x right, y down), for the quarter turns of the display (see display_transform.h).
void shown_to_sensor(int turns, int j[2][2]) {
  switch (turns) {
    case 0:
      j[0][0] = 1, j[0][1] = 0, j[1][0] = 0, j[1][1] = -1;
      break;
    case 1:
      j[0][0] = 0, j[0][1] = -1, j[1][0] = -1, j[1][1] = 0;
      break;
    case 2:
      j[0][0] = -1, j[0][1] = 0, j[1][0] = 0, j[1][1] = 1;
      break;
    default:
      j[0][0] = 0, j[0][1] = 1, j[1][0] = 1, j[1][1] = 0;
      break;
  }
}

}  // namespace

SyntheticCamera::SyntheticCamera() = default;

void SyntheticCamera::set_format(CameraFormat format, int width, int height) {
  width = std::max(width, 2);
  height = std::max(height, 2);
  if (format == format_ && width == width_ && height == height_) return;
  format_ = format;
  width_ = width;
  height_ = height;
  format_changed_ = true;
}

void SyntheticCamera::place(const std::string& name) { sheets_[name].placed = true; }

void SyntheticCamera::set_pose(const std::string& name, const Pose& pose) {
  Sheet& s = sheets_[name];
  s.placed = true;
  s.pose = pose;
}

void SyntheticCamera::set_look(const std::string& name, Image picture) {
  Sheet& s = sheets_[name];
  s.placed = true;
  s.look = picture.empty() ? nullptr : std::make_shared<Picture>(std::move(picture));
}

void SyntheticCamera::add_sheet(const std::string& name, float width_m, Image picture) {
  Sheet& s = sheets_[name];
  s.own = picture.empty() ? nullptr : std::make_shared<Picture>(std::move(picture));
  s.own_width = width_m;
}

void SyntheticCamera::clear() {
  sheets_.clear();
  format_changed_ = true;
}

std::vector<SyntheticCamera::Drawn> SyntheticCamera::visible_sheets(World& world) {
  // The reference libraries of the scene, active or not: a sheet lies there all the same.
  std::map<std::string, const ReferenceImage*> library;
  for (GameObject* o : world.objects())
    for (TrackedImageManager* m : o->get_all<TrackedImageManager>())
      for (const ReferenceImage& r : m->reference_library.images)
        if (r.picture && r.picture->has_pixels()) library.emplace(r.name, &r);

  std::vector<Drawn> out;
  for (auto& [name, sheet] : sheets_) {
    if (!sheet.placed) continue;
    const ReferenceImage* reference = library.count(name) ? library[name] : nullptr;
    std::shared_ptr<Picture> picture = sheet.look ? sheet.look : sheet.own;
    if (!picture && reference) {
      const Texture* texture = reference->picture.get();
      auto& cached = library_pictures_[texture];
      if (!cached.picture || !cached.texture)
        cached = {Ref<Texture>(reference->picture.get()),
                  std::make_shared<Picture>(reference->picture->read_pixels())};
      picture = cached.picture;
    }
    if (!picture) continue;  // nothing known to show
    const float width = sheet.own   ? sheet.own_width
                        : reference ? reference->width
                                    : kDefaultSheetWidth;
    out.push_back({name, sheet.pose, picture, width});
  }
  std::erase_if(library_pictures_, [](const auto& e) { return !e.second.texture; });
  return out;
}

const CameraImage& SyntheticCamera::acquire(World& world) {
  std::vector<Drawn> sheets = visible_sheets(world);
  const int turns = quarter_turns(world.screen().orientation);
  if (!format_changed_ && turns == drawn_turns_ && sheets == drawn_ && image_.version != 0)
    return image_;
  render(world, sheets);
  drawn_ = std::move(sheets);
  drawn_turns_ = turns;
  format_changed_ = false;
  return image_;
}

void SyntheticCamera::render(World& world, const std::vector<Drawn>& sheets) {
  const CameraIntrinsics k = pinhole_intrinsics(width_, height_);
  if (table_.width != width_ || table_.height != height_) {
    table_ = Image(width_, height_);
    paint_table(table_);
  }
  rgba_ = table_;
  int j[2][2];
  shown_to_sensor(quarter_turns(world.screen().orientation), j);

  // Sensor pixel (x, y, 1) to a ray in the camera frame: offsets from the principal point,
  // turned to the shown image (the inverse of j is its transpose), over the focal length.
  const double f = k.focal_length, cx = k.principal_point.x, cy = k.principal_point.y;
  M3 to_ray{};
  to_ray.m[0][0] = j[0][0] / f, to_ray.m[0][1] = j[1][0] / f;
  to_ray.m[0][2] = -(j[0][0] * cx + j[1][0] * cy) / f;
  to_ray.m[1][0] = j[0][1] / f, to_ray.m[1][1] = j[1][1] / f;
  to_ray.m[1][2] = -(j[0][1] * cx + j[1][1] * cy) / f;
  to_ray.m[2][2] = 1;

  // Farther sheets first, so nearer ones cover them.
  std::vector<const Drawn*> order;
  for (const Drawn& d : sheets) order.push_back(&d);
  std::stable_sort(order.begin(), order.end(), [](const Drawn* a, const Drawn* b) {
    return a->pose.position.z > b->pose.position.z;
  });

  for (const Drawn* d : order) {
    const Picture& picture = *d->picture;
    const Image& full = picture.levels.front();
    if (full.empty() || d->width <= 0) continue;
    const double w = d->width, h = d->width * full.height / static_cast<double>(full.width);
    const Vec3 ax = d->pose.rotation.rotate({1, 0, 0});
    const Vec3 az = d->pose.rotation.rotate({0, 0, 1});
    const Vec3 normal = d->pose.rotation.rotate({0, 1, 0});
    const Vec3 c = d->pose.position;
    // Sheet (x, z, 1) to a camera-frame point; its inverse takes a ray to the sheet.
    const M3 sheet_to_camera{{{ax.x, az.x, c.x}, {ax.y, az.y, c.y}, {ax.z, az.z, c.z}}};
    M3 camera_to_sheet;
    if (!invert(sheet_to_camera, camera_to_sheet)) continue;  // seen edge on
    const M3 g = mul(camera_to_sheet, to_ray);
    const bool front = dot(normal, c) < 0;

    // Bounding box and scale from the corners, when all lie in front of the camera.
    int x_min = 0, x_max = width_ - 1, y_min = 0, y_max = height_ - 1;
    int level = 0;
    {
      M3 from_ray;
      invert(to_ray, from_ray);
      double px[4], py[4];
      bool all_in_front = true;
      for (int i = 0; i < 4; ++i) {
        const double sx = (i & 1) ? w / 2 : -w / 2, sz = (i & 2) ? h / 2 : -h / 2;
        const double X = c.x + ax.x * sx + az.x * sz, Y = c.y + ax.y * sx + az.y * sz,
                     Z = c.z + ax.z * sx + az.z * sz;
        if (Z <= 1e-4) {
          all_in_front = false;
          break;
        }
        const double rx = X / Z, ry = Y / Z;
        px[i] = from_ray.m[0][0] * rx + from_ray.m[0][1] * ry + from_ray.m[0][2];
        py[i] = from_ray.m[1][0] * rx + from_ray.m[1][1] * ry + from_ray.m[1][2];
      }
      if (all_in_front) {
        x_min =
            std::max(0, static_cast<int>(std::floor(std::min({px[0], px[1], px[2], px[3]}))) - 1);
        x_max = std::min(width_ - 1,
                         static_cast<int>(std::ceil(std::max({px[0], px[1], px[2], px[3]}))) + 1);
        y_min =
            std::max(0, static_cast<int>(std::floor(std::min({py[0], py[1], py[2], py[3]}))) - 1);
        y_max = std::min(height_ - 1,
                         static_cast<int>(std::ceil(std::max({py[0], py[1], py[2], py[3]}))) + 1);
        // Corners 0, 1, 3, 2 run round the quad.
        const double area =
            0.5 * std::fabs((px[0] * py[1] - px[1] * py[0]) + (px[1] * py[3] - px[3] * py[1]) +
                            (px[3] * py[2] - px[2] * py[3]) + (px[2] * py[0] - px[0] * py[2]));
        const double texels_per_pixel =
            area > 0 ? std::sqrt(double(full.width) * full.height / area) : 1.0;
        while (level + 1 < static_cast<int>(picture.levels.size()) &&
               texels_per_pixel >= double(2 << level))
          ++level;
      }
    }
    const Image& img = picture.levels[level];

    const raster::Sampler sampler = sampler_of(img);
    const double inv_w = 1.0 / w, inv_h = 1.0 / h;
    const float tex_w = static_cast<float>(img.width), tex_h = static_cast<float>(img.height);
    // In tiles, so that the texels a tile reads stay in the cache however the sheet is turned.
    constexpr int kTile = 32;
    int first_of[kTile], last_of[kTile];
    for (int ty = y_min; ty <= y_max; ty += kTile) {
      const int rows = std::min(kTile, y_max - ty + 1);
      for (int r = 0; r < rows; ++r) {
        // The pixels of the row that lie on the sheet, found by solving its edges along the
        // row, widened by a pixel on each side; the exact test below decides at the ends.
        const double yc = ty + r + 0.5;
        first_of[r] = 0, last_of[r] = x_max - x_min;
        sheet_span(g.m[0][0] * (x_min + 0.5) + g.m[0][1] * yc + g.m[0][2],
                   g.m[1][0] * (x_min + 0.5) + g.m[1][1] * yc + g.m[1][2],
                   g.m[2][0] * (x_min + 0.5) + g.m[2][1] * yc + g.m[2][2], g.m[0][0], g.m[1][0],
                   g.m[2][0], w, h, first_of[r], last_of[r]);
      }
      for (int tx = 0; tx <= x_max - x_min; tx += kTile) {
        for (int r = 0; r < rows; ++r) {
          const int first = std::max(first_of[r], tx);
          const int last = std::min(last_of[r], tx + kTile - 1);
          if (first > last) continue;
          const int y = ty + r;
          const double xc = x_min + first + 0.5, yc = y + 0.5;
          const double a = g.m[0][0] * xc + g.m[0][1] * yc + g.m[0][2];
          const double b = g.m[1][0] * xc + g.m[1][1] * yc + g.m[1][2];
          const double s = g.m[2][0] * xc + g.m[2][1] * yc + g.m[2][2];
          uint8_t* p = rgba_.row(y) + static_cast<size_t>(x_min + first) * 4;
          draw_segment(p, last - first + 1, SegmentStart{a, b, s, g.m[0][0], g.m[1][0], g.m[2][0]},
                       SheetSampling{sampler, float(inv_w), float(inv_h), tex_w, tex_h, front});
        }
      }
    }
  }

  image_.format = format_;
  image_.width = width_;
  image_.height = height_;
  image_.intrinsics = k;
  if (format_ == CameraFormat::rgba) {
    image_.rgba = rgba_.pixels;
    image_.luma.clear();
    image_.chroma.clear();
  } else {
    image_.rgba.clear();
    rgba_to_yuv(rgba_, image_.luma, image_.chroma);
  }
  ++image_.version;
}

}  // namespace snowy::ar
