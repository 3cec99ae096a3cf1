#pragma once
// Screen packages: UI trees stored as JSON files (assets/ui/NAME.json). The format is described
// at the top of ui_package.cpp.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/image.h"
#include "platform/ui/ui_node.h"

namespace snowy {

// One primitive of a vector picture, in the picture's own units (origin top-left).
struct VectorShape {
  enum class Type { rect, ellipse, polygon, line };
  Type type = Type::rect;
  // rect: x y w h; ellipse: cx cy rx ry; polygon: x y pairs (3 or more); line: x y pairs (a
  // polyline of 2 or more points, round caps).
  std::vector<float> points;
  float radius = 0;  // rect corners
  float width = 1;   // line width
  std::optional<Rgba> fill, fill_bottom, stroke;
  float stroke_width = 1;
};

// A picture that "ui://" addresses name: a PNG file next to the package, or a vector drawing.
struct UiPicture {
  std::string file;                 // path of a PNG file, "" for a vector picture
  std::vector<VectorShape> shapes;  // the vector drawing
  float width = 100, height = 100;  // size of the vector drawing's coordinate space

  // The decoded PNG, filled on first use by the drawing code (nullptr when it failed).
  mutable std::shared_ptr<const Image> decoded;
  mutable bool decode_tried = false;
  // The vector drawing rasterised at its own size (straight alpha), made on first use by the
  // drawing code for reading its edge rows and columns.
  mutable std::shared_ptr<const Image> rasterised;
};

// What a loaded package shares with its tree: its name, where it came from, its pictures.
struct UiPackage {
  std::string name;
  std::string path;       // the JSON file
  std::string directory;  // the folder of the JSON file; picture files are relative to it
  std::map<std::string, UiPicture, std::less<>> pictures;  // by full "ui://..." address
  // The WAV files that click sound addresses play, by full "ui://..." address. The files are
  // not read here: one that is missing or broken is the player's to report.
  std::map<std::string, std::string, std::less<>> sounds;

  const UiPicture* picture(std::string_view address) const {
    auto it = pictures.find(address);
    return it == pictures.end() ? nullptr : &it->second;
  }
  // The file of a click sound address; "" when the package names none.
  std::string sound_file(std::string_view address) const {
    auto it = sounds.find(address);
    return it == sounds.end() ? std::string() : it->second;
  }
};

// "#rgb", "#rrggbb" or "#rrggbbaa".
std::optional<Rgba> parse_color(std::string_view text);

struct LoadedPackage {
  std::unique_ptr<UiNode> root;  // nullptr on error
  std::string error;             // "<file>: <where>: <problem>"; empty on success
  bool ok() const { return root != nullptr; }
};

// Reads and parses a package file. Never throws on bad input; the error names the file, the
// node and the problem (for invalid JSON: line and column).
LoadedPackage load_screen_package(const std::string& path);

// Parses package text; `source` names it in errors, `directory` is where picture files are.
LoadedPackage parse_screen_package(std::string_view json_text, const std::string& source,
                                   const std::string& directory = ".");

}  // namespace snowy
