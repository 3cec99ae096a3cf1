/*
 * Draws reproducible test pictures of a coloured sheet on a desk, together with the exact position
 * of the sheet in each. The constructor prepares the coloured sheets once; a sheet frame then
 * searches for a fitting pose, paints desk and clutter, warps a coloured sheet over them, may lay
 * a hand on top, and ends with light, blur, noise and JPEG. One random generator per picture is
 * handed by reference through these steps, so the order and number of draws are part of the
 * result: one more draw early on changes whatever is drawn after it. Reading a sheet description
 * and comparing two pictures stand apart from the drawing.
 */
#include "platform/ar/frames/frame_set.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace snowy::frames {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kSuper = 2;
constexpr double kReferenceFov = 60;  // degrees: the lens the poses' distances are made for  //
                                      // sheet frames are drawn at twice the size, then reduced

// One generator per frame: the seed, the kind of frame and its index.
cv::RNG rng_for(uint32_t seed, uint32_t kind, int index) {
  // The kind keeps the streams apart: 1 for colourings, 2 for sheet frames, 3 for empty frames, so
  // sheet frame 5 and empty frame 5 do not start from the same state. The products wrap modulo
  // 2^64, which unsigned arithmetic allows.
  uint64_t state = (uint64_t{seed} << 32) ^ (uint64_t{kind} * 0x9E3779B97F4A7C15ull) ^
                   (static_cast<uint64_t>(index) * 0xBF58476D1CE4E5B9ull);
  // The low bit keeps the state from being zero, a state that a multiply-with-carry generator
  // cannot leave.
  return cv::RNG(state | 1);
}

// Taking doubles matters: uniform(rng, 0, 60) yields fractions, while rng.uniform(0, 60) with
// integers would yield whole numbers from 0 to 59.
double uniform(cv::RNG& rng, double a, double b) { return rng.uniform(a, b); }

// The upper bound is exclusive, so the default 256 allows the full 0 to 255 in each channel.
cv::Scalar random_colour(cv::RNG& rng, int lo = 0, int hi = 256) {
  return cv::Scalar(rng.uniform(lo, hi), rng.uniform(lo, hi), rng.uniform(lo, hi));
}

// Colours in BGR order. The places that pick one draw an index below a literal 12, so that bound
// has to change with the length of this table.
const cv::Scalar kCrayons[] = {{40, 40, 210},  {40, 140, 240}, {40, 210, 240},  {60, 170, 60},
                               {200, 120, 30}, {150, 50, 120}, {60, 90, 150},   {200, 180, 90},
                               {120, 60, 200}, {30, 100, 40},  {170, 200, 250}, {90, 90, 90}};

// --- Desks ---------------------------------------------------------------------------------

void paint_desk(cv::Mat& img, cv::RNG& rng) {
  const int kind = rng.uniform(0, 3);
  const cv::Scalar base = kind == 0   ? cv::Scalar(uniform(rng, 60, 120), uniform(rng, 110, 160),
                                                   uniform(rng, 150, 210))      // wood
                          : kind == 1 ? random_colour(rng, 40, 200)             // cloth or laminate
                                      : cv::Scalar::all(uniform(rng, 30, 90));  // dark desk
  img.setTo(base);
  if (kind == 0) {
    // Frequencies are in radians per pixel: f1 gives bands 157 to 628 pixels wide, and the much
    // slower f2 bends them so that they do not run dead straight.
    const double f1 = uniform(rng, 0.01, 0.04), f2 = uniform(rng, 0.001, 0.004);
    const double turn = uniform(rng, 0, kPi);
    const double c = std::cos(turn), s = std::sin(turn);
    for (int y = 0; y < img.rows; ++y) {
      auto* p = img.ptr<cv::Vec3b>(y);
      for (int x = 0; x < img.cols; ++x) {
        const double u = c * x + s * y, v = -s * x + c * y;
        // The ripple reaches 14 levels in red but only 8.4 in blue (factors 1.0 and 0.6), so the
        // bands shift in hue as well as in brightness.
        const double g = 14 * std::sin(f1 * v + 3 * std::sin(f2 * u + 0.002 * v));
        for (int ch = 0; ch < 3; ++ch)
          p[x][ch] = cv::saturate_cast<uchar>(p[x][ch] + g * (0.6 + 0.2 * ch));
      }
    }
  }
  cv::Mat grain(img.size(), CV_8UC3);
  rng.fill(grain, cv::RNG::NORMAL, 0, 6);
  cv::GaussianBlur(grain, grain, cv::Size(0, 0), 1.5);
  cv::Mat grain_s;
  grain.convertTo(grain_s, CV_16SC3);
  cv::Mat img_s;
  img.convertTo(img_s, CV_16SC3);
  img_s += grain_s - cv::Scalar::all(0);
  img_s.convertTo(img, CV_8UC3);
}

// Things on a desk: papers with scribbles and print, books, pencils, a mug.
void paint_clutter(cv::Mat& img, cv::RNG& rng, int count) {
  // Sizes below are meant for a picture 640 pixels wide. On the double-size canvas of a 640-pixel
  // frame s is 2, so things keep their apparent size once that canvas is reduced.
  const double s = img.cols / 640.0;
  for (int i = 0; i < count; ++i) {
    const int kind = rng.uniform(0, 5);
    const cv::Point2f c(static_cast<float>(uniform(rng, 0, img.cols)),
                        static_cast<float>(uniform(rng, 0, img.rows)));
    if (kind == 0 || kind == 1) {  // a paper or a book, turned
      const cv::RotatedRect r(c, cv::Size2f(uniform(rng, 60, 260) * s, uniform(rng, 60, 300) * s),
                              static_cast<float>(uniform(rng, 0, 180)));
      cv::Point2f p[4];
      r.points(p);
      std::vector<cv::Point> poly(p, p + 4);
      const cv::Scalar fill =
          kind == 0 ? cv::Scalar::all(uniform(rng, 200, 250)) : random_colour(rng, 30, 220);
      cv::fillConvexPoly(img, poly, fill, cv::LINE_AA);
      // Print or scribbles on it.
      const int marks = rng.uniform(3, 14);
      for (int m = 0; m < marks; ++m) {
        const float a = static_cast<float>(uniform(rng, 0.15, 0.85)),
                    b = static_cast<float>(uniform(rng, 0.15, 0.85));
        // Corners 1 and 3 are the neighbours of corner 0, so a and b run along the two edges of
        // the turned rectangle. Staying between 0.15 and 0.85 puts each anchor on the paper,
        // though a long number may still run past its edge.
        const cv::Point2f q = p[0] + a * (p[1] - p[0]) + b * (p[3] - p[0]);
        // An even choice between print and scribble. The font index 0 to 7 covers OpenCV's Hershey
        // faces.
        if (rng.uniform(0, 2))
          cv::putText(img, std::to_string(rng.uniform(100, 99999)), q, rng.uniform(0, 8),
                      uniform(rng, 0.3, 1.0) * s, random_colour(rng, 0, 120),
                      std::max(1, static_cast<int>(1.5 * s)), cv::LINE_AA);
        else
          cv::circle(img, q, static_cast<int>(uniform(rng, 3, 20) * s), random_colour(rng),
                     std::max(1, static_cast<int>(2 * s)), cv::LINE_AA);
      }
    } else if (kind == 2) {  // a pencil
      const double a = uniform(rng, 0, kPi), len = uniform(rng, 80, 200) * s;
      const cv::Point2f d(static_cast<float>(std::cos(a) * len / 2),
                          static_cast<float>(std::sin(a) * len / 2));
      cv::line(img, c - d, c + d, random_colour(rng, 20, 240), static_cast<int>(8 * s),
               cv::LINE_AA);
    } else if (kind == 3) {  // a mug seen from above
      const int r = static_cast<int>(uniform(rng, 25, 55) * s);
      cv::circle(img, c, r, random_colour(rng, 20, 240), cv::FILLED, cv::LINE_AA);
      cv::circle(img, c, r * 3 / 4, cv::Scalar(30, 50, 70), cv::FILLED, cv::LINE_AA);
    } else {  // a sticker sheet of small shapes: busy texture without the sheet
      const int n = rng.uniform(10, 40);
      const double spread = uniform(rng, 40, 120) * s;
      for (int k = 0; k < n; ++k) {
        const cv::Point2f q = c + cv::Point2f(static_cast<float>(uniform(rng, -spread, spread)),
                                              static_cast<float>(uniform(rng, -spread, spread)));
        const int r = static_cast<int>(uniform(rng, 3, 9) * s);
        if (rng.uniform(0, 2))
          cv::circle(img, q, r, random_colour(rng), cv::FILLED, cv::LINE_AA);
        else
          cv::rectangle(img, q - cv::Point2f(r, r), q + cv::Point2f(r, r), random_colour(rng),
                        cv::FILLED, cv::LINE_AA);
      }
    }
  }
}

// A hand reaching in from one side of the frame towards `towards`: a palm and four fingers.
void paint_hand(cv::Mat& img, cv::RNG& rng, cv::Point2f towards, double size) {
  const cv::Scalar skin(uniform(rng, 90, 150), uniform(rng, 130, 180), uniform(rng, 180, 235));
  const int side = rng.uniform(0, 4);
  // The arm starts a full hand size outside the picture, so its end stays out of view, and shares
  // one coordinate with the target, so it runs straight up, down or across.
  cv::Point2f from = side == 0   ? cv::Point2f(towards.x, img.rows + size)
                     : side == 1 ? cv::Point2f(towards.x, -size)
                     : side == 2 ? cv::Point2f(-size, towards.y)
                                 : cv::Point2f(img.cols + size, towards.y);
  cv::Point2f dir = towards - from;
  const double len = std::hypot(dir.x, dir.y);
  // Start and target nearly coincide only when the target itself lies outside the picture; without
  // this exit the next line could divide by zero.
  if (len < 1) return;
  dir *= static_cast<float>(1 / len);
  const cv::Point2f across(-dir.y, dir.x);
  // The palm stops short so that the fingers cover the target. For size 100 the palm's centre lies
  // 60 before it; the middle fingers start 35 further on and are 65 long, ending 40 past the
  // target, the outer ones 25 past.
  const cv::Point2f palm = towards - dir * static_cast<float>(0.6 * size);
  const int arm = static_cast<int>(0.8 * size);
  cv::line(img, from, palm, skin, arm, cv::LINE_AA);
  cv::ellipse(img,
              cv::RotatedRect(palm, cv::Size2f(static_cast<float>(size), size * 0.9f),
                              static_cast<float>(std::atan2(dir.y, dir.x) * 180 / kPi)),
              skin, cv::FILLED, cv::LINE_AA);
  for (int f = 0; f < 4; ++f) {
    // Finger centres lie 0.22 of the size apart and each finger is 0.17 wide, which leaves narrow
    // gaps where the background shows through.
    const float off = static_cast<float>((f - 1.5) * 0.22 * size);
    const cv::Point2f base = palm + across * off + dir * static_cast<float>(0.35 * size);
    const float flen = static_cast<float>(size * (f == 0 || f == 3 ? 0.5 : 0.65));
    cv::line(img, base, base + dir * flen, skin * 0.95, static_cast<int>(0.17 * size), cv::LINE_AA);
  }
  const cv::Point2f thumb = palm - across * static_cast<float>(0.5 * size);
  cv::line(img, thumb, thumb + (dir - across) * static_cast<float>(0.35 * size), skin,
           static_cast<int>(0.2 * size), cv::LINE_AA);
}

// --- Camera effects --------------------------------------------------------------------------

// The light of a room over the frame: a gain (before the tint) at normalised position (u, v),
// u and v from -0.5 to 0.5, and a tint (BGR).
struct Lighting {
  double gx, gy, base, vignette;
  cv::Vec3d tint;

  // Mixed light leaves the switch and uses the formula at the end, the only one that reads base.
  // Warm, cool and dim light use the drawn slopes at reduced strength.
  double gain_at(RoomLight light, double u, double v) const {
    switch (light) {
      case RoomLight::plain:
        return 1;
      case RoomLight::warm:
      case RoomLight::cool:
        return std::clamp(0.95 + 0.3 * (gx * u + gy * v), 0.6, 1.1);
      case RoomLight::dim:
        return std::clamp(0.42 + 0.2 * (gx * u + gy * v), 0.3, 0.6);
      case RoomLight::uneven: {
        // A lamp on one side: from bright to a third of it across the frame.
        const double n = std::max(std::hypot(gx, gy), 1e-3);
        // Dividing by n keeps the direction of the slope and drops its strength, so the lamp is
        // equally strong in each frame. With the lamp to the right and no vignette, the right edge
        // gets 0.7 + 0.55, clamped to 1.1, and the left edge 0.15, clamped to 0.3. The floor on n
        // avoids dividing by zero.
        return std::clamp(0.7 + 1.1 * (gx * u + gy * v) / n - vignette * (u * u + v * v), 0.3, 1.1);
      }
      case RoomLight::mixed:
        break;
    }
    return std::clamp(base + gx * u + gy * v - vignette * (u * u + v * v), 0.6, 1.1);
  }
  cv::Vec3d tint_of(RoomLight light) const {
    switch (light) {
      case RoomLight::plain:
        return {1, 1, 1};
      case RoomLight::warm:  // a filament lamp
        return {0.6, 0.84, 1.0};
      case RoomLight::cool:  // an overcast window
        return {1.0, 0.92, 0.78};
      case RoomLight::dim:
        return {0.9, 0.97, 1.0};
      case RoomLight::uneven:
        return {0.88, 0.96, 1.0};
      case RoomLight::mixed:
        break;
    }
    return tint;
  }
};

// Light that falls off across the frame. Mixed room light: a warm or cold tint, 0.6 to 1.1; the
// other lights draw the same numbers, so that a frame differs between them in its light only.
void room_light(cv::Mat& img, cv::RNG& rng, RoomLight light) {
  Lighting l;
  l.gx = uniform(rng, -0.35, 0.35), l.gy = uniform(rng, -0.35, 0.35);
  l.base = uniform(rng, 0.8, 1.0), l.vignette = uniform(rng, 0.0, 0.25);
  l.tint = cv::Vec3d(uniform(rng, 0.9, 1.05), 1.0, uniform(rng, 0.9, 1.08));
  const cv::Vec3d tint = l.tint_of(light);
  const double cx = img.cols / 2.0, cy = img.rows / 2.0;
  for (int y = 0; y < img.rows; ++y) {
    auto* p = img.ptr<cv::Vec3b>(y);
    for (int x = 0; x < img.cols; ++x) {
      const double u = (x - cx) / img.cols, v = (y - cy) / img.rows;
      const double g = l.gain_at(light, u, v);
      for (int ch = 0; ch < 3; ++ch) p[x][ch] = cv::saturate_cast<uchar>(p[x][ch] * g * tint[ch]);
    }
  }
}

// The Mat is passed by value but shares its pixels with the caller's, so the picture is
// overwritten; callers move in one they no longer need. The order follows a camera: light reaches
// the lens, the lens blurs, the sensor adds noise, and compression comes last. Noise added before
// the blur would be smoothed away.
void camera_effects(cv::Mat img, cv::RNG& rng, Frame& frame, RoomLight light) {
  room_light(img, rng, light);
  cv::GaussianBlur(img, img, cv::Size(0, 0), uniform(rng, 0.4, 1.2));
  // Signed 16-bit values let the noise darken as well as brighten; the sum is clamped to 0 to 255
  // only on the way back to 8 bits.
  cv::Mat noise(img.size(), CV_16SC3);
  rng.fill(noise, cv::RNG::NORMAL, 0, uniform(rng, 1.5, 5.0));
  cv::Mat wide;
  img.convertTo(wide, CV_16SC3);
  wide += noise;
  wide.convertTo(img, CV_8UC3);
  cv::imencode(".jpg", img, frame.jpeg, {cv::IMWRITE_JPEG_QUALITY, rng.uniform(60, 93)});
  // Decoding the bytes just written makes the pixels carry the compression's artefacts and agree
  // with the stored JPEG.
  frame.bgr = cv::imdecode(frame.jpeg, cv::IMREAD_COLOR);
}

// Rodrigues reads the angle from the vector's length, so the axis must have length 1.
cv::Matx33d rotation(const cv::Vec3d& axis, double radians) {
  cv::Matx33d r;
  cv::Rodrigues(axis * radians, r);
  return r;
}

}  // namespace

FrameSet::FrameSet(cv::Mat sheet_bgr, cv::Rect colouring_area, FrameSetOptions options)
    : options_(options), sheet_(std::move(sheet_bgr)), area_(colouring_area) {
  // At least one colouring is made even when the option is zero or negative, because frames pick
  // theirs modulo the number of colourings. Seed 13 gives colouring seeds 102947, 102948 and so
  // on. Colouring reads sheet_ and area_, so both must be set before this loop.
  for (int k = 0; k < std::max(1, options_.colourings); ++k)
    coloured_.push_back(colour_sheet(options_.seed * 7919u + static_cast<uint32_t>(k)));
}

cv::Matx33d FrameSet::camera_matrix() const {
  // Multiplying by pi / 360 turns the full angle in degrees into half of it in radians. For 640
  // pixels and 60 degrees f is 320 / tan 30, about 554 pixels. The centre is 319.5, not 320,
  // because pixel centres lie at integers.
  const double f = 0.5 * options_.width / std::tan(options_.horizontal_fov * kPi / 360);
  return {f, 0, 0.5 * options_.width - 0.5, 0, f, 0.5 * options_.height - 0.5, 0, 0, 1};
}

// Crayon on paper: a few enclosed areas filled flat, then strokes of waxy, grainy colour, the
// printed lines staying dark on top.
cv::Mat FrameSet::colour_sheet(uint32_t seed) const {
  cv::RNG rng = rng_for(seed, 1, 0);
  cv::Mat out = sheet_.clone();
  // A view into out, not a copy: whatever is painted on it lands in the returned sheet.
  cv::Mat area = out(area_);
  cv::Mat grey;
  cv::cvtColor(area, grey, cv::COLOR_BGR2GRAY);
  // Taken from the uncoloured print, so a dark crayon fill is not mistaken later for a printed
  // line.
  const cv::Mat lines = grey < 110;

  // Whole areas of flat colour (the sky, a wagon, a window...).
  cv::Mat fill_mask = cv::Mat::zeros(area.rows + 2, area.cols + 2, CV_8U);
  for (int i = 0; i < 8; ++i) {
    const cv::Point seed_point(rng.uniform(5, area.cols - 5), rng.uniform(5, area.rows - 5));
    if (lines.at<uchar>(seed_point)) continue;
    cv::Mat region = cv::Mat::zeros(area.rows + 2, area.cols + 2, CV_8U);
    cv::Mat scratch = grey.clone();
    // Without a fixed range each pixel is compared with its neighbour: soft shading is followed,
    // but a jump of more than 40 grey levels, such as paper at 250 against a line at 100, stops
    // the fill. Joining only 4 neighbours keeps it from slipping diagonally through thin lines.
    // The mask must be 2 pixels larger each way, hence the crop by 1 below.
    cv::floodFill(scratch, region, seed_point, 0, nullptr, cv::Scalar(40), cv::Scalar(40),
                  4 | cv::FLOODFILL_MASK_ONLY | (255 << 8));
    cv::Mat inner = region(cv::Rect(1, 1, area.cols, area.rows));
    if (cv::countNonZero(inner) > static_cast<int>(area.total() / 2))
      continue;  // the open background: strokes
    area.setTo(kCrayons[rng.uniform(0, 12)], inner);
    fill_mask(cv::Rect(1, 1, area.cols, area.rows)) |= inner;
  }

  // Strokes: back-and-forth hatching in patches, grainy like wax on paper.
  cv::Mat alpha = cv::Mat::zeros(area.size(), CV_32F);
  cv::Mat colour(area.size(), CV_32FC3, cv::Scalar::all(0));
  const int patches = rng.uniform(14, 24);
  for (int p = 0; p < patches; ++p) {
    cv::Mat stroke = cv::Mat::zeros(area.size(), CV_8U);
    const cv::Point2d c(uniform(rng, 0, area.cols), uniform(rng, 0, area.rows));
    const double a = uniform(rng, 0, kPi), len = uniform(rng, 60, 220);
    const double spread = uniform(rng, 40, 160);
    const cv::Point2d d(std::cos(a), std::sin(a)), n(-std::sin(a), std::cos(a));
    // Lines lie 6 pixels apart and are 6 to 11 thick, so neighbours touch or overlap. A spread of
    // 40 gives 6 lines.
    const int hatches = static_cast<int>(spread / 6);
    for (int h = 0; h < hatches; ++h) {
      const cv::Point2d o = c + n * (h * 6 - spread / 2) + d * uniform(rng, -15, 15);
      cv::line(stroke, o - d * (len / 2), o + d * (len / 2 + uniform(rng, -20, 20)),
               cv::Scalar(255), rng.uniform(6, 12), cv::LINE_AA);
    }
    cv::Mat grain(area.size(), CV_32F);
    rng.fill(grain, cv::RNG::UNIFORM, 0.35, 1.0);
    cv::Mat s;
    stroke.convertTo(s, CV_32F, 1.0 / 255);
    // Grain varies from pixel to pixel, the second factor once per patch, like the pressure of the
    // hand. A fully covered pixel thus ends between about 0.25 and 1.
    s = s.mul(grain) * uniform(rng, 0.7, 1.0);
    const cv::Scalar ink = kCrayons[rng.uniform(0, 12)];
    for (int y = 0; y < area.rows; ++y) {
      const float* sp = s.ptr<float>(y);
      float* ap = alpha.ptr<float>(y);
      auto* cp = colour.ptr<cv::Vec3f>(y);
      for (int x = 0; x < area.cols; ++x) {
        // The colour is kept weighted by its coverage. Two strokes A then B, each at 0.5, leave
        // alpha 0.75 and colour 0.25 A + 0.5 B; the division by alpha further down turns that into
        // one third A and two thirds B, so the later stroke dominates.
        if (sp[x] <= 0) continue;
        const float t = sp[x];
        for (int ch = 0; ch < 3; ++ch)
          cp[x][ch] = cp[x][ch] * (1 - t) + static_cast<float>(ink[ch]) * t;
        ap[x] = ap[x] + t * (1 - ap[x]);
      }
    }
  }
  for (int y = 0; y < area.rows; ++y) {
    auto* px = area.ptr<cv::Vec3b>(y);
    const float* ap = alpha.ptr<float>(y);
    const auto* cp = colour.ptr<cv::Vec3f>(y);
    const uchar* lp = lines.ptr<uchar>(y);
    for (int x = 0; x < area.cols; ++x) {
      if (lp[x] || ap[x] <= 0) continue;
      const float t = std::min(1.0f, ap[x]);
      // Wax over paper or over flat colour: the stroke's colour multiplies what lies under it.
      for (int ch = 0; ch < 3; ++ch) {
        // With 250 underneath, ink 40 and t 0.5 the result is 125 + 19.6, stored as 145.
        // Multiplying means that a stroke cannot lighten what it covers.
        const float under = px[x][ch], ink = cp[x][ch] / std::max(ap[x], 1e-3f);
        px[x][ch] = cv::saturate_cast<uchar>(under * (1 - t) + ink * under / 255 * t);
      }
    }
  }
  return out;
}

Frame FrameSet::sheet_frame(int i, RoomLight light) const {
  cv::RNG rng = rng_for(options_.seed, 2, i);
  Frame frame;
  frame.has_sheet = true;
  SheetTruth& truth = frame.truth;
  truth.colouring = i % static_cast<int>(coloured_.size());
  const bool over_edge = i % 7 == 6;

  const cv::Matx33d k = camera_matrix();
  // The height follows from the picture's proportions. In the matrix below, the half-pixel terms
  // put the sheet's edge, at pixel -0.5, exactly at -w / 2, which is -0.105 m for a sheet 0.21 m
  // wide.
  const double w = options_.sheet_width_m, h = w * sheet_.rows / sheet_.cols;
  // Sheet pixels (u, v) to the sheet plane in metres, x right, y down, centred.
  const cv::Matx33d pixels_to_plane(w / sheet_.cols, 0, -w / 2 + 0.5 * w / sheet_.cols, 0,
                                    h / sheet_.rows, -h / 2 + 0.5 * h / sheet_.rows, 0, 0, 1);
  cv::Matx33d homography;
  // Poses are drawn until one meets the conditions at the end of the loop. After 400 misses the
  // last pose drawn is used. The number of tries shifts the later draws, but the same index and
  // options repeat the same tries.
  for (int attempt = 0; attempt < 400; ++attempt) {
    // A turn within the sheet's plane, then a tilt about an axis in it.
    const double spin = uniform(rng, -kPi, kPi) * (rng.uniform(0, 3) ? 0.25 : 1.0);
    const double tilt = uniform(rng, 0, 60) * kPi / 180, axis = uniform(rng, 0, 2 * kPi);
    const cv::Matx33d r =
        rotation({std::cos(axis), std::sin(axis), 0}, tilt) * rotation({0, 0, 1}, spin);
    // Through another lens the sheet lies nearer or further, so that it covers as much of the
    // frame as through the 60-degree one (a factor of exactly 1 there).
    const double reach =
        std::tan(kReferenceFov * kPi / 360) / std::tan(options_.horizontal_fov * kPi / 360);
    // At 60 degrees and 640 pixels, a sheet 0.21 m wide facing the camera spans about 233 pixels
    // at 0.5 m. At 0.17 m it would span about 685, more than the frame, so many near poses are
    // rejected.
    const double distance = uniform(rng, 0.17, 0.5) * reach;
    const cv::Vec3d t(uniform(rng, -0.12, 0.12) * reach, uniform(rng, -0.09, 0.09) * reach,
                      distance);
    // The sheet's plane has z = 0, so the third column of the rotation drops out and a 3 x 3
    // matrix is enough to project it.
    const cv::Matx33d rt(r(0, 0), r(0, 1), t[0], r(1, 0), r(1, 1), t[1], r(2, 0), r(2, 1), t[2]);
    homography = k * rt * pixels_to_plane;
    const cv::Point2d sheet_corners[4] = {{-0.5, -0.5},
                                          {sheet_.cols - 0.5, -0.5},
                                          {sheet_.cols - 0.5, sheet_.rows - 0.5},
                                          {-0.5, sheet_.rows - 0.5}};
    bool in_front = true, inside = true;
    std::vector<cv::Point2f> quad;
    for (int c = 0; c < 4; ++c) {
      const cv::Vec3d p = homography * cv::Vec3d(sheet_corners[c].x, sheet_corners[c].y, 1);
      // The third component is the depth. A corner at or behind the camera would project to a
      // mirrored or endless position, so the whole pose is discarded before its area is measured.
      if (p[2] <= 1e-6) in_front = false;
      const cv::Point2f q(static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2]));
      inside =
          inside && q.x >= 0 && q.y >= 0 && q.x <= options_.width - 1 && q.y <= options_.height - 1;
      truth.corners[c] = q;
      quad.push_back(q);
    }
    if (!in_front) continue;
    // Coverage: the visible part of the quadrilateral.
    std::vector<cv::Point2f> frame_box = {{-0.5f, -0.5f},
                                          {options_.width - 0.5f, -0.5f},
                                          {options_.width - 0.5f, options_.height - 0.5f},
                                          {-0.5f, options_.height - 0.5f}};
    std::vector<cv::Point2f> visible;
    // Clipping to the frame counts only what can be seen of a sheet that runs over the edge. The
    // box extends half a pixel beyond the outer pixel centres, so its area is exactly width times
    // height.
    const float area = cv::intersectConvexConvex(quad, frame_box, visible);
    truth.coverage = area / static_cast<float>(options_.width * options_.height);
    const cv::Vec3d normal = r * cv::Vec3d(0, 0, 1);
    const cv::Vec3d sight = t / cv::norm(t);
    // This angle is not the tilt drawn above: a centre 0.12 m aside at 0.3 m distance can add up
    // to 21.8 degrees, so the limit of 60 is checked again. The absolute value ignores which way
    // the normal points, and the minimum keeps rounding from pushing acos out of its range.
    truth.tilt =
        static_cast<float>(std::acos(std::min(1.0, std::abs(normal.dot(sight)))) * 180 / kPi);
    truth.inside = inside;
    // Frames over the edge have no limit on tilt and may cover up to 70 %, counting the visible
    // part only.
    if (over_edge
            ? (!inside && truth.coverage >= 0.15f && truth.coverage <= 0.7f)
            : (inside && truth.coverage >= 0.15f && truth.coverage <= 0.6f && truth.tilt <= 60))
      break;
  }

  // Drawn at twice the size: the sheet's edges and print come out smooth once reduced.
  const cv::Matx33d up(kSuper, 0, 0.5 * (kSuper - 1), 0, kSuper, 0.5 * (kSuper - 1), 0, 0, 1);
  // The desk is smooth: painted at the frame's size and enlarged.
  cv::Mat desk(options_.height, options_.width, CV_8UC3);
  paint_desk(desk, rng);
  cv::Mat big;
  cv::resize(desk, big, cv::Size(options_.width * kSuper, options_.height * kSuper), 0, 0,
             cv::INTER_LINEAR);
  paint_clutter(big, rng, rng.uniform(2, 7));
  // The transparent border leaves desk and clutter untouched outside the sheet, so both must be
  // painted first. The scaling sends frame pixel 10 to 20.5, the middle of the big pixels 20 and
  // 21 that are later averaged into it.
  cv::warpPerspective(coloured_sheet(truth.colouring), big, cv::Mat(up * homography), big.size(),
                      cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
  if (rng.uniform(0, 10) < 6) {  // a hand over part of the sheet
    const float a = static_cast<float>(uniform(rng, 0.1, 0.9)),
                b = static_cast<float>(uniform(rng, 0.1, 0.9));
    const cv::Point2f target = truth.corners[0] + a * (truth.corners[1] - truth.corners[0]) +
                               b * (truth.corners[3] - truth.corners[0]);
    // The side of a square with the sheet's visible area sets the hand's scale. At 25 % of 640 x
    // 480 it is 277 pixels, so the hand measures 69 to 111 frame pixels. The truth is left as it
    // was: coverage does not subtract what the hand hides.
    const double side = std::sqrt(truth.coverage * options_.width * options_.height);
    paint_hand(big, rng, target * kSuper, uniform(rng, 0.25, 0.4) * side * kSuper);
  }
  cv::Mat small;
  // Area averaging turns each 2 x 2 block into one pixel, which smooths the edges.
  cv::resize(big, small, cv::Size(options_.width, options_.height), 0, 0, cv::INTER_AREA);
  camera_effects(std::move(small), rng, frame, light);
  return frame;
}

// No sheet has to be warped, so everything is painted directly at the frame's size. The truth
// keeps its defaults and has_sheet stays false.
Frame FrameSet::empty_frame(int i) const {
  cv::RNG rng = rng_for(options_.seed, 3, i);
  Frame frame;
  cv::Mat img(options_.height, options_.width, CV_8UC3);
  paint_desk(img, rng);
  paint_clutter(img, rng, rng.uniform(3, 12));
  if (rng.uniform(0, 10) < 4)
    paint_hand(
        img, rng,
        {static_cast<float>(uniform(rng, 100, 540)), static_cast<float>(uniform(rng, 80, 400))},
        uniform(rng, 60, 140));
  camera_effects(std::move(img), rng, frame, RoomLight::mixed);
  return frame;
}

const char* to_string(RoomLight light) {
  switch (light) {
    case RoomLight::mixed:
      return "mixed";
    case RoomLight::plain:
      return "plain";
    case RoomLight::warm:
      return "warm";
    case RoomLight::cool:
      return "cool";
    case RoomLight::dim:
      return "dim";
    case RoomLight::uneven:
      return "uneven";
  }
  // Reached only for a value outside the enumerators. Having no default case lets compilers warn
  // when a new light is not handled above.
  return "?";
}

PrintedSheet read_printed_sheet(const std::string& json_path) {
  std::ifstream in(json_path);
  if (!in) throw std::runtime_error(json_path + ": cannot read the file");
  // Parsing with exceptions turned off returns a discarded value for malformed JSON, so it ends in
  // the same error as a description that lacks a needed key.
  const nlohmann::json doc =
      nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  if (doc.is_discarded() || !doc.contains("picture") || !doc.contains("colouring_area"))
    throw std::runtime_error(json_path + ": not a sheet description");
  PrintedSheet sheet;
  sheet.name = doc.value("name", "");
  // The picture's path is relative to the description: sheets/a.json gives sheets/. Without a
  // slash the search returns npos, adding 1 wraps to 0, and the folder is empty, meaning the
  // working directory.
  const std::string folder = json_path.substr(0, json_path.find_last_of('/') + 1);
  sheet.bgr = cv::imread(folder + doc["picture"].get<std::string>(), cv::IMREAD_COLOR);
  if (sheet.bgr.empty()) throw std::runtime_error(json_path + ": cannot read its picture");
  const auto& a = doc["colouring_area"];
  // A number missing from the description becomes 0.
  sheet.colouring_area = {a.value("x", 0), a.value("y", 0), a.value("width", 0),
                          a.value("height", 0)};
  return sheet;
}

double blurred_grey_zncc(const cv::Mat& a_bgr, const cv::Mat& b_bgr, double sigma) {
  cv::Mat a, b;
  cv::cvtColor(a_bgr, a, cv::COLOR_BGR2GRAY);
  cv::cvtColor(b_bgr, b, cv::COLOR_BGR2GRAY);
  a.convertTo(a, CV_64F);
  b.convertTo(b, CV_64F);
  cv::GaussianBlur(a, a, cv::Size(0, 0), sigma);
  cv::GaussianBlur(b, b, cv::Size(0, 0), sigma);
  // Taking the mean off after the blur, and dividing by both magnitudes below, makes the score
  // ignore brightness and contrast: a picture against 2 times itself plus 10 gives 1, against its
  // negative -1.
  a -= cv::mean(a);
  b -= cv::mean(b);
  const double denominator = std::sqrt(a.dot(a) * b.dot(b));
  // A picture of one even grey has no variation to compare, so the score is 0 instead of a
  // division by zero.
  return denominator > 0 ? a.dot(b) / denominator : 0;
}

}  // namespace snowy::frames
