/*
 * Reduces two pictures to one perceptual colour distance. Both are shrunk to a common small grid
 * and blurred, each pair of pixels goes from sRGB through linear light and XYZ to CIELAB, and the
 * CIEDE2000 distances are reduced to their median, so a minority of badly matched pixels cannot
 * pull the result. Nothing is kept between calls.
 */
#include "platform/ar/frames/colour_difference.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace snowy::frames {
namespace {

double linear(double srgb) {
  return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

// The straight branch takes over below t = (6/29)^3, about 0.0089, where both branches give 6/29;
// it avoids the cube root's unbounded slope near black.
double lab_f(double t) {
  constexpr double d = 6.0 / 29;
  return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29;
}

double degrees(double radians) { return radians * 180 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

cv::Vec3d lab_of_bgr(const cv::Vec3b& bgr) {
  const double r = linear(bgr[2] / 255.0), g = linear(bgr[1] / 255.0), b = linear(bgr[0] / 255.0);
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  const double fx = lab_f(x / 0.95047), fy = lab_f(y), fz = lab_f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Sharma, Wu and Dalal's statement of the formula, with kL = kC = kH = 1.
double ciede2000(const cv::Vec3d& lab1, const cv::Vec3d& lab2) {
  const double L1 = lab1[0], a1 = lab1[1], b1 = lab1[2];
  const double L2 = lab2[0], a2 = lab2[1], b2 = lab2[2];
  const double C1 = std::hypot(a1, b1), C2 = std::hypot(a2, b2);
  const double Cm = (C1 + C2) / 2;
  const double Cm7 = std::pow(Cm, 7);
  const double G = 0.5 * (1 - std::sqrt(Cm7 / (Cm7 + std::pow(25.0, 7))));
  const double a1p = (1 + G) * a1, a2p = (1 + G) * a2;
  const double C1p = std::hypot(a1p, b1), C2p = std::hypot(a2p, b2);
  auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1p = hue(b1, a1p), h2p = hue(b2, a2p);
  const double dLp = L2 - L1, dCp = C2p - C1p;
  double dhp = 0;
  // Hue is an angle, so the difference takes the short way round: from 350 to 10 degrees, -340
  // becomes 20. If either colour is a pure grey its hue means nothing and the difference stays 0.
  if (C1p * C2p != 0) {
    dhp = h2p - h1p;
    if (dhp > 180) dhp -= 360;
    if (dhp < -180) dhp += 360;
  }
  const double dHp = 2 * std::sqrt(C1p * C2p) * std::sin(radians(dhp / 2));
  const double Lmp = (L1 + L2) / 2, Cmp = (C1p + C2p) / 2;
  double hmp = h1p + h2p;
  if (C1p * C2p != 0) {
    // The mean hue must lie on the short arc too: 350 and 10 give (360 - 360) / 2 = 0, where a
    // plain mean would give the opposite hue, 180.
    if (std::abs(h1p - h2p) <= 180)
      hmp = (h1p + h2p) / 2;
    else
      hmp = h1p + h2p < 360 ? (h1p + h2p + 360) / 2 : (h1p + h2p - 360) / 2;
  }
  const double T = 1 - 0.17 * std::cos(radians(hmp - 30)) + 0.24 * std::cos(radians(2 * hmp)) +
                   0.32 * std::cos(radians(3 * hmp + 6)) - 0.20 * std::cos(radians(4 * hmp - 63));
  const double dTheta = 30 * std::exp(-std::pow((hmp - 275) / 25, 2));
  const double Cmp7 = std::pow(Cmp, 7);
  const double Rc = 2 * std::sqrt(Cmp7 / (Cmp7 + std::pow(25.0, 7)));
  const double Sl = 1 + 0.015 * std::pow(Lmp - 50, 2) / std::sqrt(20 + std::pow(Lmp - 50, 2));
  const double Sc = 1 + 0.045 * Cmp, Sh = 1 + 0.015 * Cmp * T;
  // Rc stays below 2, so the cross term cannot outweigh c * c + h * h and the root below stays
  // real.
  const double Rt = -std::sin(radians(2 * dTheta)) * Rc;
  const double l = dLp / Sl, c = dCp / Sc, h = dHp / Sh;
  return std::sqrt(l * l + c * c + h * h + Rt * c * h);
}

double median_colour_difference(const cv::Mat& a_bgr, const cv::Mat& b_bgr, int width) {
  // The height follows a's proportions and b is stretched onto the same grid, so that pixels can
  // be compared in pairs.
  const cv::Size size(width, std::max(1, a_bgr.rows * width / std::max(1, a_bgr.cols)));
  cv::Mat a, b;
  cv::resize(a_bgr, a, size, 0, 0, cv::INTER_AREA);
  cv::resize(b_bgr, b, size, 0, 0, cv::INTER_AREA);
  const double sigma = 1.0 * width / 100;
  cv::GaussianBlur(a, a, cv::Size(0, 0), sigma);
  cv::GaussianBlur(b, b, cv::Size(0, 0), sigma);
  std::vector<double> differences;
  differences.reserve(static_cast<size_t>(size.area()));
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      differences.push_back(
          ciede2000(lab_of_bgr(a.at<cv::Vec3b>(y, x)), lab_of_bgr(b.at<cv::Vec3b>(y, x))));
  if (differences.empty()) return 0;
  // For an even count this is the upper median: of 4 values, the third smallest.
  auto mid = differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
  std::nth_element(differences.begin(), mid, differences.end());
  return *mid;
}

}  // namespace snowy::frames
