/*
 * Turns a sheet's JSON description and PNG picture into a reference image. load_sheet reads the
 * JSON, has parse_sheet_description check its fields, then decodes the picture and checks the
 * colouring area against its real size. The first failure ends the load with a reason in `error`,
 * so ok() must be asked before `reference` is used. sheet_point stands apart: it maps picture
 * pixels to metres on the sheet.
 */
#include "platform/ar/sheet_description.h"

#include <cfloat>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/render/png.h"

namespace snowy::ar {
namespace {

std::optional<std::vector<uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An integer that fits an int: a larger one would otherwise wrap into some other value.
bool read_int(const nlohmann::json& object, const char* key, int& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  // Unsigned values are compared as unsigned: 18446744073709551615 read as int64_t would become -1
  // and pass the range test.
  if (it->is_number_unsigned() ? it->get<uint64_t>() > uint64_t{INT_MAX}
                               : it->get<int64_t>() < INT_MIN || it->get<int64_t>() > INT_MAX)
    return false;
  out = it->get<int>();
  return true;
}

}  // namespace

std::optional<SheetDescription> parse_sheet_description(const std::string& json,
                                                        std::string& error) {
  // With exceptions switched off, a syntax error comes back as a discarded value, tested next.
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  SheetDescription d;
  auto name = doc.find("name");
  auto picture = doc.find("picture");
  auto width = doc.find("width_m");
  auto area = doc.find("colouring_area");
  if (name == doc.end() || !name->is_string() || name->get<std::string>().empty()) {
    error = "\"name\" is missing or not a text";
    return std::nullopt;
  }
  if (picture == doc.end() || !picture->is_string() || picture->get<std::string>().empty()) {
    error = "\"picture\" is missing or not a text";
    return std::nullopt;
  }
  // The upper bound keeps the float finite: 1e39 is a valid double but too large for width_m.
  if (width == doc.end() || !width->is_number() || !(width->get<double>() > 0) ||
      !(width->get<double>() <= FLT_MAX)) {
    error = "\"width_m\" is missing or not a positive number";
    return std::nullopt;
  }
  d.name = name->get<std::string>();
  d.picture = picture->get<std::string>();
  d.width_m = width->get<float>();
  PixelRect& r = d.colouring_area;
  // A negative x or y still passes here; load_sheet rejects it once the picture's size is known.
  if (area == doc.end() || !area->is_object() || !read_int(*area, "x", r.x) ||
      !read_int(*area, "y", r.y) || !read_int(*area, "width", r.width) ||
      !read_int(*area, "height", r.height) || r.width <= 0 || r.height <= 0) {
    error = "\"colouring_area\" needs integer x, y, width and height (positive sizes)";
    return std::nullopt;
  }
  // The picture is a plain file name next to the description: no folders, no way out of it.
  if (d.picture.find('/') != std::string::npos || d.picture.find('\\') != std::string::npos ||
      d.picture == "." || d.picture == "..") {
    error = "\"picture\" must be a file name in the description's folder";
    return std::nullopt;
  }
  return d;
}

LoadedSheet load_sheet(const std::string& json_path) {
  LoadedSheet out;
  auto text = read_file(json_path);
  if (!text) {
    out.error = json_path + ": cannot read the file";
    return out;
  }
  std::string why;
  auto description = parse_sheet_description(std::string(text->begin(), text->end()), why);
  if (!description) {
    out.error = json_path + ": " + why;
    return out;
  }
  // Stored before the picture is read, so a picture error still comes with the description, while
  // `reference` stays at its defaults.
  out.description = *description;
  const std::string picture_path =
      (std::filesystem::path(json_path).parent_path() / description->picture).string();
  auto bytes = read_file(picture_path);
  if (!bytes) {
    out.error = picture_path + ": cannot read the file";
    return out;
  }
  DecodedPng png = decode_png(*bytes);
  if (!png.ok()) {
    out.error = picture_path + ": " + png.error;
    return out;
  }
  // In a picture 1000 pixels wide, x = 150 leaves 850, so a width of 940 is refused.
  const PixelRect& r = description->colouring_area;
  // Compared as differences: x + width of two large ints would overflow.
  if (r.x < 0 || r.y < 0 || r.width > png.image.width - r.x || r.height > png.image.height - r.y) {
    out.error = json_path + ": the colouring area lies outside the picture";
    return out;
  }
  out.reference.name = description->name;
  out.reference.width = description->width_m;
  // The pixels are moved out here, so the size checks on png.image have to come earlier.
  out.reference.picture = make_texture(std::move(png.image), description->name);
  out.reference.colouring_area = {r.x, r.y, r.width, r.height};
  // Only the path is recorded; the file is not opened here and may be absent.
  out.reference.features_path =
      (std::filesystem::path(json_path).parent_path() / (description->name + ".features.yml.gz"))
          .string();
  return out;
}

// The picture's centre is the origin and z grows towards its top edge. One scale serves both axes:
// for 1000 x 1400 pixels printed 0.2 m wide a pixel is 0.0002 m, so the top left corner (0, 0)
// lies at (-0.1, 0, 0.14).
Vec3 sheet_point(int picture_width, int picture_height, float width_m, float px, float py) {
  if (picture_width <= 0 || picture_height <= 0) return {};
  const float metres_per_pixel = width_m / static_cast<float>(picture_width);
  return {(px - 0.5f * static_cast<float>(picture_width)) * metres_per_pixel, 0,
          (0.5f * static_cast<float>(picture_height) - py) * metres_per_pixel};
}

}  // namespace snowy::ar
