/*
 * Turns a reference picture into the descriptors, tracking points and small check picture that
 * frames are compared with, and writes them to a YAML file or reads them back. Building follows a
 * fixed order: the grey model comes first, ORB features are taken from it and from tilted copies,
 * and synthetic camera views then vote on which to keep. Row i of the descriptors belongs to
 * keypoint i, so a step that adds, drops or reorders one must do the same to the other. Loading
 * refuses a file whose version, picture fingerprint or array shapes do not fit, and makes the grey
 * models again from the picture.
 */
#include "platform/ar/sheet_features.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string_view>

#include "platform/ar/descriptor_matching.h"
#include "platform/ar/sheet_detector.h"

namespace snowy::ar {
namespace {

// Up to 1500 features from the upright model and 4 x 500 from the tilted copies give about 3500
// candidates at most, which the vote cuts to 1400 or fewer.
constexpr int kModelKeypoints = 1500;
constexpr int kViewKeypoints = 500;
constexpr int kKeptKeypoints = 1400;  // of the candidates, those found most often in views
constexpr int kTrainingViews = 40;
constexpr int kTrackPoints = 400;
// Loading accepts exactly this number, so raise it when the stored fields or their meaning change;
// otherwise older files would be read as current ones.
constexpr int kFileVersion = 1;

// The RGBA matrix only borrows the picture's memory, and the const_cast is tolerable because
// cvtColor just reads it. The grey result owns its pixels and may outlive the picture. The buffer
// must hold width * height * 4 bytes without row padding.
cv::Mat grey_of(const Image& picture) {
  cv::Mat rgba(picture.height, picture.width, CV_8UC4, const_cast<uint8_t*>(picture.pixels.data()));
  cv::Mat grey;
  cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
  return grey;
}

// ORB's descriptors do not survive a strong tilt: a page seen at 60 degrees is squeezed to half
// its height. The model is therefore also described as seen tilted by 50 degrees about four
// axes, and those features are kept in the model's own coordinates.
void add_tilted_views(const cv::Mat& model, float to_picture, SheetFeatures& f) {
  // About 0.643: the foreshortening of a page tilted by 50 degrees, with perspective left out.
  const double squeeze = std::cos(50 * CV_PI / 180);
  // Half a turn is enough, since squeezing along a direction and along its opposite is the same
  // matrix.
  for (double direction : {0.0, 45.0, 90.0, 135.0}) {
    const double a = direction * CV_PI / 180, c = std::cos(a), s = std::sin(a);
    // Squeeze along the direction (c, s): A = R * diag(squeeze, 1) * R^T.
    const cv::Matx22d r(c, -s, s, c);
    // At 0 degrees this is diag(0.643, 1), a narrower picture; at 45 degrees it has 0.821 on the
    // diagonal and -0.179 off it.
    const cv::Matx22d squeeze_along = r * cv::Matx22d(squeeze, 0, 0, 1) * r.t();
    std::vector<cv::Point2f> box = {{0, 0},
                                    {float(model.cols), 0},
                                    {float(model.cols), float(model.rows)},
                                    {0, float(model.rows)}};
    for (cv::Point2f& p : box) {
      const cv::Vec2d q = squeeze_along * cv::Vec2d(p.x, p.y);
      p = {float(q[0]), float(q[1])};
    }
    const cv::Rect bounds = cv::boundingRect(box);
    // The negative off-diagonal terms can push corners to negative coordinates, so the shift by
    // the bounds brings the whole squeezed picture into the view.
    cv::Matx23d warp(squeeze_along(0, 0), squeeze_along(0, 1), -bounds.x, squeeze_along(1, 0),
                     squeeze_along(1, 1), -bounds.y);
    cv::Mat view, inside;
    cv::warpAffine(model, view, warp, bounds.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpAffine(cv::Mat(model.size(), CV_8U, cv::Scalar(255)), inside, warp, bounds.size(),
                   cv::INTER_NEAREST, cv::BORDER_CONSTANT);
    // Takes 8 pixels off the picture's slanted borders, so that the edge between the picture and
    // the black fill does not yield keypoints that no real page has.
    cv::erode(inside, inside, cv::Mat(), cv::Point(-1, -1), 8);
    cv::Ptr<cv::ORB> orb =
        cv::ORB::create(kViewKeypoints, 1.2f, 6, 19, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    orb->detectAndCompute(view, inside, keypoints, descriptors);
    cv::Matx23d back;
    cv::invertAffineTransform(warp, back);
    for (const cv::KeyPoint& k : keypoints) {
      const cv::Vec3d p(k.pt.x, k.pt.y, 1);
      const cv::Vec2d m = back * p;
      // Pixel centres are integers, so scaling has to happen about pixel edges: add a half, scale,
      // subtract a half. With a picture of 1120 rows to_picture is 2, and model pixel 0 lands on
      // 0.5, midway between picture pixels 0 and 1.
      f.keypoints.push_back(
          {(float(m[0]) + 0.5f) * to_picture - 0.5f, (float(m[1]) + 0.5f) * to_picture - 0.5f});
    }
    // Appended in the order in which the keypoints were pushed above, which keeps rows and
    // keypoints paired.
    cv::vconcat(f.descriptors, descriptors, f.descriptors);
  }
}

// A view of the model as a camera might see it in a 640 x 480 frame: turned, tilted by up to 60
// degrees, 230 to 480 pixels tall, blurred and noisy on a grey ground. Returns the frame and the
// homography from the model's pixels into it.
cv::Mat training_view(const cv::Mat& model, cv::RNG& rng, cv::Matx33d& model_to_frame) {
  // f is the focal length in pixels; across 640 pixels it gives a horizontal field of view of
  // about 60 degrees.
  const double f = 554, spin = rng.uniform(-CV_PI, CV_PI);
  const double tilt = rng.uniform(0.0, 60.0) * CV_PI / 180, axis = rng.uniform(0.0, 2 * CV_PI);
  cv::Matx33d r_tilt, r_spin;
  // The rotation axis lies in the image plane and the vector's length is the angle, so this leans
  // the page without turning it in its own plane. The product below spins the page first and then
  // tilts it.
  cv::Rodrigues(cv::Vec3d(std::cos(axis), std::sin(axis), 0) * tilt, r_tilt);
  cv::Rodrigues(cv::Vec3d(0, 0, spin), r_spin);
  const cv::Matx33d r = r_tilt * r_spin;
  // A page of H rows at distance d appears f * H / d pixels tall before tilting. For 560 rows to
  // appear 280 tall, d is 554 * 560 / 280 = 1108.
  const double distance = f * model.rows / rng.uniform(230.0, 480.0);
  const cv::Matx33d k(f, 0, 319.5 + rng.uniform(-60.0, 60.0), 0, f,
                      239.5 + rng.uniform(-40.0, 40.0), 0, 0, 1);
  // The page is the plane z = 0, so the rotation's third column drops out and the translation
  // takes its place, which makes the projection a 3 x 3 homography.
  const cv::Matx33d rt(r(0, 0), r(0, 1), 0, r(1, 0), r(1, 1), 0, r(2, 0), r(2, 1), distance);
  // Moves the origin to the model's middle, so that the page spins and tilts about its centre and
  // stays near the middle of the frame.
  const cv::Matx33d centre(1, 0, -0.5 * (model.cols - 1), 0, 1, -0.5 * (model.rows - 1), 0, 0, 1);
  model_to_frame = k * rt * centre;
  cv::Mat frame(480, 640, CV_8U, cv::Scalar(rng.uniform(60, 160)));
  // The transparent border leaves the grey ground wherever the model does not reach; other border
  // modes would overwrite it.
  cv::warpPerspective(model, frame, cv::Mat(model_to_frame), frame.size(), cv::INTER_LINEAR,
                      cv::BORDER_TRANSPARENT);
  cv::GaussianBlur(frame, frame, cv::Size(0, 0), rng.uniform(0.5, 1.2));
  // The noise has negative values, so it is added in signed 16-bit and saturated on the way back:
  // a pixel of 2 with noise -5 becomes 0 instead of wrapping round.
  cv::Mat noise(frame.size(), CV_16S);
  rng.fill(noise, cv::RNG::NORMAL, 0, 3);
  cv::Mat wide;
  frame.convertTo(wide, CV_16S);
  wide += noise;
  wide.convertTo(frame, CV_8U);
  return frame;
}

// Keeps the candidate features that views of the model find again most often: those are the
// ones worth matching a frame against, and fewer of them make matching faster.
void keep_stable_features(const cv::Mat& model, float to_picture, SheetFeatures& f) {
  std::vector<int> found(f.keypoints.size(), 0);
  // The fixed seed repeats the same sequence of random draws in each build, so the choice of
  // features does not vary from run to run.
  cv::RNG rng(0x5eed);
  // The detector's own extractor with its default keypoint count, so the vote measures what a real
  // frame would find.
  cv::Ptr<cv::ORB> orb = frame_orb(1000);
  std::vector<NearestDescriptor> nearest;
  // The inverse of the half-pixel scaling used for the keypoints: with to_picture 2, picture
  // position 0.5 goes back to model pixel 0.
  const cv::Matx33d picture_to_model(1 / to_picture, 0, 0.5 / to_picture - 0.5, 0, 1 / to_picture,
                                     0.5 / to_picture - 0.5, 0, 0, 1);
  for (int v = 0; v < kTrainingViews; ++v) {
    cv::Matx33d model_to_frame;
    const cv::Mat view = training_view(model, rng, model_to_frame);
    const cv::Matx33d picture_to_frame = model_to_frame * picture_to_model;
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    orb->detectAndCompute(view, cv::noArray(), keypoints, descriptors);
    nearest_descriptors(descriptors, f.descriptors, f.keypoints, kSamePlace, nearest);
    for (size_t i = 0; i < nearest.size(); ++i) {
      const NearestDescriptor& n = nearest[i];
      // The same distance limit and default ratio as the detector uses. A distance of 40 passes
      // against a runner-up of 60 (limit 48) but not against one of 48 (limit 38.4).
      if (n.best < 0 || n.distance >= kUsableDescriptor || n.distance >= 0.8 * n.runner_up)
        continue;
      const cv::Point2f p = f.keypoints[static_cast<size_t>(n.best)];
      const cv::Vec3d q = picture_to_frame * cv::Vec3d(p.x, p.y, 1);
      const cv::Point2f seen(static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2]));
      // The true homography is known here, so a match earns a vote only when it lands within 3
      // frame pixels of where its feature really is. Several keypoints of one view may vote for
      // the same feature.
      if (cv::norm(seen - keypoints[i].pt) < 3) ++found[static_cast<size_t>(n.best)];
    }
  }
  std::vector<int> order(found.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Stable, so ties keep the candidates' order, with the upright model's features ahead of the
  // tilted ones.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return found[a] > found[b]; });
  // The order is by falling votes, so features never found again sit at the end and are dropped
  // after the cut. Fewer than 1400 may remain, even none; the caller checks the count.
  order.resize(std::min<size_t>(order.size(), kKeptKeypoints));
  while (!order.empty() && found[static_cast<size_t>(order.back())] == 0) order.pop_back();
  std::vector<cv::Point2f> keypoints;
  // Copied into new storage because reordering in place would overwrite rows still to be read.
  cv::Mat descriptors(static_cast<int>(order.size()), 32, CV_8U);
  for (size_t i = 0; i < order.size(); ++i) {
    keypoints.push_back(f.keypoints[static_cast<size_t>(order[i])]);
    f.descriptors.row(order[i]).copyTo(descriptors.row(static_cast<int>(i)));
  }
  f.keypoints = std::move(keypoints);
  f.descriptors = descriptors;
}

// Shared by building and loading, so both get the same models from the same picture. One scale for
// both axes keeps the proportions, and a picture under 560 rows is enlarged.
void make_models(const cv::Mat& grey, SheetFeatures& f) {
  const double scale = double(SheetFeatures::kModelHeight) / grey.rows;
  cv::resize(grey, f.model, cv::Size(), scale, scale, cv::INTER_AREA);
  cv::pyrDown(f.model, f.model_half);
}

// True when every point lies on the picture (a pixel's width of slack at the edges): points from
// a damaged file would otherwise be cast to pixel indices unchecked.
bool all_on_picture(const std::vector<cv::Point2f>& points, int width, int height) {
  // Phrased as a negated "inside" test so that a NaN coordinate, for which every comparison is
  // false, is refused too.
  for (const cv::Point2f& p : points)
    if (!(p.x >= -1 && p.y >= -1 && p.x <= width && p.y <= height)) return false;
  return true;
}

// The file's text, unpacked when it is gzip (zlib reads a plain file as it is); nullopt when it
// cannot be read whole or is far larger than any features file.
std::optional<std::string> read_features_text(const std::string& path) {
  // The limit is on the unpacked text, as a small gzip file can expand enormously.
  constexpr size_t kMaxTextBytes = size_t{256} << 20;
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return std::nullopt;
  std::string text;
  char chunk[1 << 16];
  int n = 0;
  // Zero means the end and a negative count a read error. The size test stops the loop at most one
  // chunk past the limit, and both cases are told apart after closing.
  while ((n = gzread(in, chunk, sizeof chunk)) > 0 && text.size() <= kMaxTextBytes)
    text.append(chunk, static_cast<size_t>(n));
  gzclose(in);
  if (n < 0 || text.size() > kMaxTextBytes) return std::nullopt;
  return text;
}

// True when every line of each "!!binary |" block (the lines indented deeper than the one that
// opens it) holds base64 only. OpenCV's reader never returns from a block with another byte in
// it, so such a file is refused before it is handed over.
bool binary_blocks_are_base64(std::string_view text) {
  auto indent_of = [](std::string_view line) { return line.find_first_not_of(' '); };
  size_t block_indent = std::string_view::npos;  // npos: not in a block
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t indent = indent_of(line);
    // A block opened by a line indented 3 spaces covers the following lines indented 4 or more; a
    // line back at 3 ends it and is examined as an ordinary line, which may open the next block.
    if (block_indent != std::string_view::npos && indent != std::string_view::npos &&
        indent > block_indent) {
      for (char c : line.substr(indent))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=' &&
            c != ' ')
          return false;
      continue;
    }
    // OpenCV reads a block after any "!!binary": the writer ends such a line with " |".
    const size_t tag = line.find("!!binary");
    if (tag != std::string_view::npos && line.substr(tag) != "!!binary |") return false;
    block_indent = tag != std::string_view::npos ? indent : std::string_view::npos;
  }
  return true;
}

}  // namespace

std::vector<cv::Point2f> SheetFeatures::outline() const {
  const float w = static_cast<float>(picture_width), h = static_cast<float>(picture_height);
  // A picture 100 pixels wide spans -0.5 to 99.5, half a pixel beyond its outer pixel centres. The
  // clockwise order is the one plausible_quad expects.
  return {{-0.5f, -0.5f}, {w - 0.5f, -0.5f}, {w - 0.5f, h - 0.5f}, {-0.5f, h - 0.5f}};
}

// The size goes in first, so equal bytes in another shape hash differently. Words are read in the
// machine's byte order, and 3 pixels (12 bytes) give one word and four single bytes. Changing any
// of this makes stored files count as made from another picture.
uint64_t picture_fingerprint(const Image& picture) {
  // FNV-1a over the size and the pixels, eight bytes at a time.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  mix(static_cast<uint64_t>(picture.width));
  mix(static_cast<uint64_t>(picture.height));
  const size_t n = picture.pixels.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, picture.pixels.data() + i, 8);
    mix(word);
  }
  for (; i < n; ++i) mix(picture.pixels[i]);
  return h;
}

std::optional<SheetFeatures> build_sheet_features(const std::string& name, const Image& picture,
                                                  ColouringRect colouring_area,
                                                  std::string& error) {
  // The product is formed in size_t to avoid int overflow. grey_of relies on this test, as it
  // reads the buffer by width and height alone.
  if (picture.empty() || picture.pixels.size() != size_t(picture.width) * picture.height * 4) {
    error = "reference image \"" + name + "\": the picture is empty";
    return std::nullopt;
  }
  SheetFeatures f;
  f.name = name;
  f.picture_width = picture.width;
  f.picture_height = picture.height;
  f.fingerprint = picture_fingerprint(picture);

  const cv::Mat grey = grey_of(picture);
  const double scale = double(SheetFeatures::kModelHeight) / picture.height;
  make_models(grey, f);
  const cv::Mat& model = f.model;

  // Six levels reach down to a sheet a third of the model's size: a quarter of a VGA frame's
  // height, the smallest a sheet covering 15 % of it is.
  cv::Ptr<cv::ORB> orb =
      cv::ORB::create(kModelKeypoints, 1.2f, 7, 19, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
  std::vector<cv::KeyPoint> keypoints;
  orb->detectAndCompute(model, cv::noArray(), keypoints, f.descriptors);
  // Counted before the tilted copies are added, since they repeat the same detail and could lift a
  // plain picture over the minimum.
  if (static_cast<int>(keypoints.size()) < SheetFeatures::kMinKeypoints) {
    error = "reference image \"" + name + "\" has too few features to be recognised (" +
            std::to_string(keypoints.size()) + ", needs " +
            std::to_string(SheetFeatures::kMinKeypoints) + ")";
    return std::nullopt;
  }
  const float to_picture = static_cast<float>(1 / scale);
  for (const cv::KeyPoint& k : keypoints)
    f.keypoints.push_back(
        {(k.pt.x + 0.5f) * to_picture - 0.5f, (k.pt.y + 0.5f) * to_picture - 0.5f});
  add_tilted_views(model, to_picture, f);
  keep_stable_features(model, to_picture, f);
  // The vote may have removed many candidates, so the minimum is tested again on what is left.
  if (static_cast<int>(f.keypoints.size()) < SheetFeatures::kMinKeypoints) {
    error = "reference image \"" + name + "\" has too few features to be recognised (" +
            std::to_string(f.keypoints.size()) + " that views find again, needs " +
            std::to_string(SheetFeatures::kMinKeypoints) + ")";
    return std::nullopt;
  }

  std::vector<cv::Point2f> corners;
  // Corners weaker than 2 % of the best are ignored, and the rest keep 8 model pixels apart so
  // that they spread over the sheet.
  cv::goodFeaturesToTrack(model, corners, kTrackPoints, 0.02, 8);
  for (const cv::Point2f& c : corners)
    f.track_points.push_back({(c.x + 0.5f) * to_picture - 0.5f, (c.y + 0.5f) * to_picture - 0.5f});

  // Keeps the proportions: 1000 x 1414 gives 72 x 102. A very wide picture would round to 0 rows,
  // hence the minimum of 1.
  const int check_height =
      std::max(1, static_cast<int>(std::lround(double(SheetFeatures::kCheckWidth) * picture.height /
                                               picture.width)));
  cv::resize(grey, f.check_picture, cv::Size(SheetFeatures::kCheckWidth, check_height), 0, 0,
             cv::INTER_AREA);
  f.check_mask = cv::Mat(f.check_picture.size(), CV_8U, cv::Scalar(255));
  if (colouring_area.width > 0 && colouring_area.height > 0) {
    const double sx = double(SheetFeatures::kCheckWidth) / picture.width,
                 sy = double(check_height) / picture.height;
    // Rounded outwards so that partly covered pixels are masked too. In a picture 1000 wide, x 105
    // and width 497 span 7.56 to 43.34 here; start 7 and width 36 + 1 reach 44, where 36 alone
    // would stop at 43.
    const cv::Rect area(static_cast<int>(std::floor(colouring_area.x * sx)),
                        static_cast<int>(std::floor(colouring_area.y * sy)),
                        static_cast<int>(std::ceil(colouring_area.width * sx)) + 1,
                        static_cast<int>(std::ceil(colouring_area.height * sy)) + 1);
    // Clipped because the extra pixel can pass the edge: an area of full width comes out 73 wide,
    // and a region outside the matrix would throw.
    f.check_mask(area & cv::Rect(0, 0, f.check_mask.cols, f.check_mask.rows)).setTo(0);
  }
  return f;
}

bool save_sheet_features(const SheetFeatures& f, const std::string& path, std::string& error) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder)) {
    error = path + ": cannot write the file (no such folder)";
    return false;
  }
  try {
    // Base64 output is what produces the "!!binary |" blocks that loading checks, and a path
    // ending in .gz makes OpenCV compress the file.
    cv::FileStorage out(path, cv::FileStorage::WRITE_BASE64 | cv::FileStorage::FORMAT_YAML);
    if (!out.isOpened()) {
      error = path + ": cannot write the file";
      return false;
    }
    // The fingerprint is written as text to keep all 64 unsigned bits, and loading compares it as
    // text. The keys must match those read in load_sheet_features.
    out << "version" << kFileVersion << "name" << f.name << "picture_width" << f.picture_width
        << "picture_height" << f.picture_height << "fingerprint" << std::to_string(f.fingerprint)
        << "keypoints" << f.keypoints << "descriptors" << f.descriptors << "track_points"
        << f.track_points << "check_picture" << f.check_picture << "check_mask" << f.check_mask
        << "model" << f.model;
    return true;
  } catch (const cv::Exception& e) {
    error = path + ": " + e.what();
    return false;
  }
}

std::optional<SheetFeatures> load_sheet_features(const std::string& path, const Image& picture,
                                                 std::string& error) {
  if (!std::filesystem::is_regular_file(path)) {
    error = path + ": cannot read the file";
    return std::nullopt;
  }
  const uint64_t fingerprint = picture_fingerprint(picture);
  const std::optional<std::string> text = read_features_text(path);
  if (!text) {
    error = path + ": cannot read the file";
    return std::nullopt;
  }
  // Has to come before the parser sees the text, which is why the file is read into memory first.
  if (!binary_blocks_are_base64(*text)) {
    error = path + ": damaged";
    return std::nullopt;
  }
  try {
    cv::FileStorage in(*text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    if (!in.isOpened()) {
      error = path + ": cannot read the file";
      return std::nullopt;
    }
    SheetFeatures f;
    int version = 0;
    std::string stored_fingerprint;
    // A missing key reads as 0 or as an empty string, which the two tests below turn away.
    in["version"] >> version;
    in["fingerprint"] >> stored_fingerprint;
    if (version != kFileVersion) {
      error = path + ": not a features file of this version";
      return std::nullopt;
    }
    if (stored_fingerprint != std::to_string(fingerprint)) {
      error = path + ": made from another picture";
      return std::nullopt;
    }
    f.fingerprint = fingerprint;
    in["name"] >> f.name;
    in["picture_width"] >> f.picture_width;
    in["picture_height"] >> f.picture_height;
    in["keypoints"] >> f.keypoints;
    in["descriptors"] >> f.descriptors;
    in["track_points"] >> f.track_points;
    in["check_picture"] >> f.check_picture;
    in["check_mask"] >> f.check_mask;
    // Matching takes a descriptor's row number as a keypoint index, so the counts must agree
    // before the features are handed out. A matching fingerprint vouches for the picture, not for
    // the arrays stored beside it.
    if (f.descriptors.type() != CV_8U || f.descriptors.cols != 32 ||
        f.descriptors.rows != static_cast<int>(f.keypoints.size()) ||
        f.check_picture.type() != CV_8U || f.check_mask.size() != f.check_picture.size() ||
        f.check_mask.type() != CV_8U || f.check_picture.cols != SheetFeatures::kCheckWidth ||
        f.picture_width <= 0 || f.picture_width != picture.width ||
        f.picture_height != picture.height ||
        !all_on_picture(f.keypoints, picture.width, picture.height) ||
        !all_on_picture(f.track_points, picture.width, picture.height)) {
      error = path + ": damaged";
      return std::nullopt;
    }
    make_models(grey_of(picture), f);
    return f;
  } catch (const cv::Exception& e) {
    // OpenCV throws on malformed YAML; callers get nullopt and a reason instead of the exception.
    error = path + ": damaged (" + std::string(e.what()) + ")";
    return std::nullopt;
  }
}

}  // namespace snowy::ar
