/*
 * Measures how far captured colours lie from the true colouring, before and after two light
 * corrections. The constructor fixes the sizes, the probe area and the print reference once; each
 * scored frame is then cut twice through the same homography, once for the colours and once for
 * the light, and its three figures are stored under its room light. The table and the overall
 * median are computed from those stored figures on request, so they can be read at any point
 * between additions.
 */
#include "platform/ar/frames/colour_score.h"

#include <algorithm>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "platform/ar/frames/colour_difference.h"

namespace snowy::frames {
namespace {

// The flat copy of total() * 4 bytes relies on cvtColor having just allocated rgba, which makes
// its rows contiguous.
Image rgba_image_of(const cv::Mat& bgr) {
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  Image image;
  image.width = rgba.cols, image.height = rgba.rows;
  image.pixels.assign(rgba.data, rgba.data + rgba.total() * 4);
  return image;
}

// The first Mat only borrows the image's pixels, and the const_cast is there because its
// constructor takes a non-const pointer; the conversion just reads them. The returned Mat owns its
// memory, so it may outlive the image.
cv::Mat bgr_of(const Image& image) {
  cv::Mat rgba(image.height, image.width, CV_8UC4, const_cast<uint8_t*>(image.pixels.data()));
  cv::Mat bgr;
  cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
  return bgr;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Each figure gets its own median, so the three results may come from different frames.
ColourScore::Differences medians(const std::vector<ColourScore::Differences>& scores) {
  std::vector<double> a, g, c;
  for (const auto& s : scores)
    a.push_back(s.as_cut), g.push_back(s.paper_gain), c.push_back(s.corrected);
  return {median(a), median(g), median(c)};
}

// The sheet's rectangle `rect` (its pixels) out of a frame through `homography` (sheet picture
// to frame), at `size`.
cv::Mat cut(const cv::Mat& frame_bgr, const cv::Matx33d& homography, cv::Rect rect, cv::Size size) {
  const double sx = static_cast<double>(rect.width) / size.width;
  const double sy = static_cast<double>(rect.height) / size.height;
  // Maps pixel centres to pixel centres: output pixel i shows rect.x + (i + 0.5) * sx - 0.5. With
  // rect.x = 100 and sx = 2, pixel 0 reads 100.5, midway between the two source pixels it covers.
  // Without the half-pixel terms the cut would be shifted.
  const cv::Matx33d cut_to_picture(sx, 0, rect.x + 0.5 * sx - 0.5, 0, sy, rect.y + 0.5 * sy - 0.5,
                                   0, 0, 1);
  cv::Mat out;
  cv::warpPerspective(frame_bgr, out, cv::Mat(homography * cut_to_picture), size,
                      cv::INTER_AREA | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  return out;
}

ar::PixelRect pixel_rect(cv::Rect r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

// The set is held by reference and must outlive this object. Heights follow from the widths by
// integer division: an area of 1000 x 700 at width 512 gives 358 rows. The reference is built at
// the probe's size, so probe_ has to be set before it.
ColourScore::ColourScore(const FrameSet& set, const cv::Mat& printed_sheet, int texture_width,
                         int probe_width)
    : set_(set) {
  const cv::Rect area = set.colouring_area();
  texture_ = {texture_width, std::max(1, area.height * texture_width / area.width)};
  const ar::PixelRect p =
      ar::light_probe_area(pixel_rect(area), printed_sheet.cols, printed_sheet.rows);
  probe_area_ = {p.x, p.y, p.width, p.height};
  probe_ = {probe_width, std::max(1, p.height * probe_width / p.width)};
  reference_ = ar::PrintReference(rgba_image_of(printed_sheet), pixel_rect(area), probe_.width,
                                  probe_.height);
}

ColourScore::Differences ColourScore::add(RoomLight light, const Frame& frame,
                                          const cv::Matx33d& homography) {
  const cv::Mat captured_bgr = cut(frame.bgr, homography, set_.colouring_area(), texture_);
  const Image probe = rgba_image_of(cut(frame.bgr, homography, probe_area_, probe_));
  const cv::Mat truth = set_.true_colouring(frame.truth.colouring);
  // Both corrections start from the same uncorrected pixels; the second is not applied on top of
  // the first.
  Image gained = rgba_image_of(captured_bgr), corrected = gained;
  ar::remove_print_light(gained.pixels, gained.width, gained.height,
                         ar::estimate_paper_gain(probe.pixels, reference_));
  ar::remove_print_light(corrected.pixels, corrected.width, corrected.height,
                         ar::estimate_print_light(probe.pixels, reference_));
  Differences d{median_colour_difference(captured_bgr, truth),
                median_colour_difference(bgr_of(gained), truth),
                median_colour_difference(bgr_of(corrected), truth)};
  scores_[light].push_back(d);
  return d;
}
// Pools the frames rather than averaging the lights, so a light with more frames weighs more:
// figures of 10 in one light and 2, 2, 2 in another give 2.
ColourScore::Differences ColourScore::median_over_all() const {
  std::vector<Differences> all;
  for (const auto& [light, scores] : scores_) all.insert(all.end(), scores.begin(), scores.end());
  return medians(all);
}

std::string ColourScore::table() const {
  std::string out = "light    frames  median ΔE00: as cut  paper gain  corrected\n";
  char line[160];
  std::size_t frames = 0;
  for (const auto& [light, scores] : scores_) {
    const Differences m = medians(scores);
    std::snprintf(line, sizeof line, "%-8s %6zu  %19.2f  %10.2f  %9.2f\n", to_string(light),
                  scores.size(), m.as_cut, m.paper_gain, m.corrected);
    out += line;
    frames += scores.size();
  }
  const Differences m = median_over_all();
  std::snprintf(line, sizeof line, "%-8s %6zu  %19.2f  %10.2f  %9.2f\n", "all", frames, m.as_cut,
                m.paper_gain, m.corrected);
  return out + line;
}

}  // namespace snowy::frames
