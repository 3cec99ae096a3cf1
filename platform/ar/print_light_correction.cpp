#include "platform/ar/print_light_correction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/worker_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace snowy::ar {
namespace {

constexpr float kProbeBand = 0.1f;       // the probe's band around the area, of its width
constexpr float kPaperLuminance = 0.6f;  // print at least this bright all round shows the light
constexpr float kFlatPrint = 0.12f;      // and this even: no edge that misregistration could cross
constexpr float kInkLuminance = 0.4f;    // print at most this bright all round is solid ink
constexpr float kBelowFit = 0.88f;       // a place this far below the fit is shadowed or coloured
constexpr float kAboveFit = 1.15f;       // or this far above it, a highlight or a misregistration
constexpr float kBlackDeadband = 0.04f;  // smaller black points are the blur of the print
constexpr float kMostBlack = 0.3f;
constexpr float kPlainLight = 0.03f;  // light this close to 1 everywhere is plain white light
constexpr size_t kMinPaper = 24;
constexpr size_t kMinInk = 20;

float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// The print's window `rect` averaged over each of width × height target pixels' footprint.
std::vector<float> resample(const Image& print, const PixelRect& rect, int width, int height) {
  std::vector<float> out(static_cast<size_t>(width) * height * 3, 0.0f);
  const double sx = static_cast<double>(rect.width) / width;
  const double sy = static_cast<double>(rect.height) / height;
  for (int y = 0; y < height; ++y) {
    const int y0 = rect.y + static_cast<int>(y * sy);
    const int y1 = std::max(y0 + 1, rect.y + static_cast<int>((y + 1) * sy));
    for (int x = 0; x < width; ++x) {
      const int x0 = rect.x + static_cast<int>(x * sx);
      const int x1 = std::max(x0 + 1, rect.x + static_cast<int>((x + 1) * sx));
      float sum[3] = {0, 0, 0};
      int n = 0;
      for (int yy = std::max(y0, 0); yy < std::min(y1, print.height); ++yy)
        for (int xx = std::max(x0, 0); xx < std::min(x1, print.width); ++xx, ++n) {
          const uint8_t* p = &print.pixels[(static_cast<size_t>(yy) * print.width + xx) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
      float* o = &out[(static_cast<size_t>(y) * width + x) * 3];
      for (int c = 0; c < 3; ++c) o[c] = n ? sum[c] / (255.0f * n) : 0.0f;
    }
  }
  return out;
}

std::array<float, 4> basis(float u, float v) { return {1, u, v, u * v}; }

float evaluate(const std::array<float, 4>& k, float u, float v) {
  const std::array<float, 4> b = basis(u, v);
  float s = 0;
  for (int i = 0; i < 4; ++i) s += k[i] * b[i];
  return s;
}

struct Seen {
  float u, v;
  std::array<float, 3> light;  // picture / print
};

// Least squares of the first `terms` basis functions (3 or 4) through one channel of the used
// places; the other terms stay 0. False when the system is singular.
bool fit(const std::vector<Seen>& seen, const std::vector<char>& use, int c, int terms,
         std::array<float, 4>& out) {
  double a[4][5] = {};
  for (size_t i = 0; i < seen.size(); ++i) {
    if (!use[i]) continue;
    const std::array<float, 4> b = basis(seen[i].u, seen[i].v);
    for (int r = 0; r < terms; ++r) {
      for (int k = 0; k < terms; ++k) a[r][k] += b[r] * b[k];
      a[r][terms] += b[r] * seen[i].light[c];
    }
  }
  for (int col = 0; col < terms; ++col) {
    int pivot = col;
    for (int r = col + 1; r < terms; ++r)
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    if (std::abs(a[pivot][col]) < 1e-9) return false;
    std::swap(a[col], a[pivot]);
    for (int r = 0; r < terms; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int k = col; k <= terms; ++k) a[r][k] -= f * a[col][k];
    }
  }
  out.fill(0);
  for (int i = 0; i < terms; ++i) out[i] = static_cast<float>(a[i][terms] / a[i][i]);
  return true;
}

// True when the surfaces stay within what the places showed, over the whole area: a surface
// that only the band around the area holds may bend away inside it.
bool plausible(const PrintLight& light, const std::vector<Seen>& seen,
               const std::vector<char>& use) {
  for (int c = 0; c < 3; ++c) {
    float lo = 1e9f, hi = 0;
    for (size_t i = 0; i < seen.size(); ++i)
      if (use[i]) lo = std::min(lo, seen[i].light[c]), hi = std::max(hi, seen[i].light[c]);
    for (float v = -1; v <= 1; v += 0.25f)
      for (float u = -1; u <= 1; u += 0.25f) {
        const float l = evaluate(light.field[c], u, v);
        if (l < 0.8f * lo || l > 1.2f * hi) return false;
      }
  }
  return true;
}

// The light through the places that show it: a plane, then the bilinear surface, each fit
// leaving out the places that lie well off the one before (a hand over the sheet, its shadow, a
// stray mark, the edge of the camera image). A surface that bends where no place holds it falls
// back to the one before. (A full quadratic follows the band's noise more than the light.)
bool fit_light(const std::vector<Seen>& seen, PrintLight& light) {
  std::vector<char> use(seen.size(), 1);
  constexpr int kTerms[] = {3, 3, 4, 4};
  PrintLight last;
  for (int terms : kTerms) {
    const size_t n = static_cast<size_t>(std::count(use.begin(), use.end(), 1));
    if (n < kMinPaper) break;
    PrintLight next;
    bool solved = true;
    for (int c = 0; c < 3 && solved; ++c) solved = fit(seen, use, c, terms, next.field[c]);
    if (!solved || (last.valid && !plausible(next, seen, use))) break;
    next.valid = true;
    last = next;
    for (size_t i = 0; i < seen.size(); ++i) {
      const Seen& s = seen[i];
      bool keep = true;
      for (int c = 0; c < 3 && keep; ++c) {
        const float fitted = evaluate(last.field[c], s.u, s.v);
        keep = s.light[c] >= kBelowFit * fitted && s.light[c] <= kAboveFit * fitted;
      }
      use[i] = keep;
    }
  }
  light.field = last.field;
  return last.valid;
}

float median(std::vector<float>& values) {
  auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

float probe_at(std::span<const uint8_t> rgba, int width, int x, int y, int c) {
  return rgba[(static_cast<size_t>(y) * width + x) * 4 + c] / 255.0f;
}

// The black point: over solid ink, how much of the light the probe still shows beyond what the
// print reflects.
float estimate_black(std::span<const uint8_t> probe, const PrintReference& reference,
                     const PrintLight& light) {
  if (reference.ink().size() < kMinInk) return 0;
  std::vector<float> lifts;
  lifts.reserve(reference.ink().size());
  for (const PrintReference::Place& p : reference.ink()) {
    float seen[3];
    for (int c = 0; c < 3; ++c)
      seen[c] = probe_at(probe, reference.width(), p.x, p.y, c) / light.at(c, p.u, p.v);
    const float t = luminance(p.print[0], p.print[1], p.print[2]);
    lifts.push_back((luminance(seen[0], seen[1], seen[2]) - t) / (1 - t));
  }
  const float black = std::clamp(median(lifts), 0.0f, kMostBlack);
  return black < kBlackDeadband ? 0 : black;
}

// Light within the noise of plain white light all over the area.
bool is_plain(const PrintLight& light) {
  for (int c = 0; c < 3; ++c)
    for (float v = -1; v <= 1; v += 0.5f)
      for (float u = -1; u <= 1; u += 0.5f)
        if (std::abs(light.at(c, u, v) - 1) > kPlainLight) return false;
  return true;
}

bool fits(std::span<const uint8_t> probe, const PrintReference& reference) {
  return !reference.empty() &&
         probe.size() == static_cast<size_t>(reference.width()) * reference.height() * 4;
}

// row[i] = min(255, (max(0, row[i] - offset[i]) + 0.5) × gain[i] / 256) for n bytes: the high
// half of (in << 8 | 0x80) × gain on 16 bits, saturated back to 8 bits.
void scale_row(uint8_t* row, const uint16_t* gain, const uint8_t* offset, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i half = _mm_set1_epi16(0x80), zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i off = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offset + i));
    const __m128i in =
        _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), off);
    const __m128i lo = _mm_or_si128(_mm_unpacklo_epi8(zero, in), half);
    const __m128i hi = _mm_or_si128(_mm_unpackhi_epi8(zero, in), half);
    const __m128i g0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gain + i));
    const __m128i g1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gain + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i),
                     _mm_packus_epi16(_mm_mulhi_epu16(lo, g0), _mm_mulhi_epu16(hi, g1)));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t lifted = row[i] > offset[i] ? row[i] - offset[i] : 0;
    const auto in = static_cast<uint32_t>((lifted << 8) | 0x80);
    row[i] = static_cast<uint8_t>(std::min<uint32_t>((in * gain[i]) >> 16, 255));
  }
}

}  // namespace

PixelRect light_probe_area(const PixelRect& area, int sheet_width, int sheet_height) {
  const int band = static_cast<int>(std::lround(kProbeBand * area.width));
  const int x0 = std::max(0, area.x - band), y0 = std::max(0, area.y - band);
  const int x1 = std::min(sheet_width, area.x + area.width + band);
  const int y1 = std::min(sheet_height, area.y + area.height + band);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

PrintReference::PrintReference(const Image& sheet, const PixelRect& area, int probe_width,
                               int probe_height) {
  const PixelRect probe = light_probe_area(area, sheet.width, sheet.height);
  if (sheet.empty() || probe_width <= 0 || probe_height <= 0 || area.width <= 0 ||
      area.height <= 0 || probe.width <= 0 || probe.height <= 0)
    return;
  width_ = probe_width, height_ = probe_height;
  const std::vector<float> rgb = resample(sheet, probe, width_, height_);
  std::vector<float> lum(static_cast<size_t>(width_) * height_);
  for (size_t i = 0; i < lum.size(); ++i)
    lum[i] = luminance(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
  const float sx = static_cast<float>(probe.width) / width_;
  const float sy = static_cast<float>(probe.height) / height_;
  // Places on a grid of about 100 a side, each with a neighbourhood of even print, as far as a
  // capture's registration may be off.
  const int step = std::max(1, (width_ + 99) / 100);
  const int reach = std::max(1, width_ / 100);
  for (int y = reach; y < height_ - reach; y += step) {
    for (int x = reach; x < width_ - reach; x += step) {
      float lo = 1, hi = 0;
      for (int yy = y - reach; yy <= y + reach; ++yy)
        for (int xx = x - reach; xx <= x + reach; ++xx) {
          const float l = lum[static_cast<size_t>(yy) * width_ + xx];
          lo = std::min(lo, l), hi = std::max(hi, l);
        }
      // Sheet pixel of this probe pixel's centre, then the colouring area's coordinates.
      const float px = probe.x + (x + 0.5f) * sx, py = probe.y + (y + 0.5f) * sy;
      const float u = 2 * (px - area.x) / area.width - 1, v = 2 * (py - area.y) / area.height - 1;
      const float* p = &rgb[(static_cast<size_t>(y) * width_ + x) * 3];
      const Place place{x, y, u, v, {p[0], p[1], p[2]}};
      const bool outside = std::abs(u) > 1 || std::abs(v) > 1;
      const bool bright = std::min({p[0], p[1], p[2]}) > 0.3f;
      if (outside && bright && lo >= kPaperLuminance && hi - lo < kFlatPrint)
        paper_.push_back(place);
      if (hi <= kInkLuminance) ink_.push_back(place);
    }
  }
}

float PrintLight::at(int c, float u, float v) const {
  return std::clamp(evaluate(field[c], u, v), 0.05f, 1.5f);
}

PrintLight estimate_print_light(std::span<const uint8_t> probe, const PrintReference& reference) {
  PrintLight light;
  if (!fits(probe, reference) || reference.paper().size() < kMinPaper) return light;
  // The light from the paper as if black were black, the black point under that light, then the
  // light again with that black point (light print reflects black's lift as well as its own).
  std::vector<Seen> seen;
  seen.reserve(reference.paper().size());
  for (int pass = 0; pass < 2; ++pass) {
    seen.clear();
    for (const PrintReference::Place& p : reference.paper()) {
      Seen s{p.u, p.v, {}};
      for (int c = 0; c < 3; ++c)
        s.light[c] = probe_at(probe, reference.width(), p.x, p.y, c) /
                     (light.black + (1 - light.black) * p.print[c]);
      if (luminance(s.light[0], s.light[1], s.light[2]) > 0.02f) seen.push_back(s);
    }
    if (!fit_light(seen, light)) return PrintLight{};
    light.black = estimate_black(probe, reference, light);
    if (light.black == 0) break;
  }
  light.valid = !(light.black == 0 && is_plain(light));  // plain light: nothing to take out
  return light;
}

PrintLight estimate_paper_gain(std::span<const uint8_t> probe, const PrintReference& reference) {
  PrintLight light;
  if (!fits(probe, reference) || reference.paper().size() < kMinPaper) return light;
  for (int c = 0; c < 3; ++c) {
    std::vector<float> r;
    r.reserve(reference.paper().size());
    for (const PrintReference::Place& p : reference.paper())
      r.push_back(probe_at(probe, reference.width(), p.x, p.y, c) / p.print[c]);
    light.field[c] = {std::max(median(r), 0.02f), 0, 0, 0};
  }
  light.valid = true;
  return light;
}

void remove_print_light(std::span<uint8_t> rgba, int width, int height, const PrintLight& light) {
  if (!light.valid || width <= 0 || height <= 0 ||
      rgba.size() != static_cast<size_t>(width) * height * 4)
    return;
  // out = (in - black × light × 255) / (light × (1 - black)), as (in - offset) × gain with the
  // gain in 8.8 fixed point (scale_row). Gains and offsets are laid out like the pixels (alpha
  // kept: gain 1, offset 0) so that the pixel loop runs straight through the row, and made once
  // for each band of kBand rows, at the band's middle: the light changes by a fraction of a
  // percent across it.
  // The bands are independent: they are shared out over the pool (this runs in the frame, after
  // the capture camera draws).
  constexpr int kBand = 16;
  const float keep = 1 - light.black;
  const int bands = (height + kBand - 1) / kBand;
  WorkerPool::shared().run(bands, [&](int band) {
    std::vector<uint16_t> gain(static_cast<size_t>(width) * 4, 256);
    std::vector<uint8_t> offsets(static_cast<size_t>(width) * 4, 0);
    const int top = band * kBand, bottom = std::min(top + kBand, height);
    const float v = 2 * (std::min(top + kBand / 2, height - 1) + 0.5f) / height - 1;
    for (int x = 0; x < width; ++x) {
      const float u = 2 * (x + 0.5f) / width - 1;
      for (int c = 0; c < 3; ++c) {
        const float l = light.at(c, u, v);
        gain[x * 4 + c] = static_cast<uint16_t>(std::min(256.0f / (l * keep), 65535.0f) + 0.5f);
        offsets[x * 4 + c] = static_cast<uint8_t>(std::min(light.black * l * 255, 255.0f) + 0.5f);
      }
    }
    for (int y = top; y < bottom; ++y)
      scale_row(rgba.data() + static_cast<size_t>(y) * width * 4, gain.data(), offsets.data(),
                width * 4);
  });
}

}  // namespace snowy::ar
