#pragma once
// Text for the UI through FreeType: one font face, glyphs rendered anti-aliased (8-bit coverage)
// at whole pixel sizes and cached.
//
// The UI draws with one process-wide font, the CJK font of Debian's fonts-wqy-microhei unless
// use_ui_font() picks another. A program that draws text calls ensure_ui_font() at start and
// stops with its error when the font is missing, rather than drawing boxes.
// Requires: used from the main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace snowy {

inline constexpr const char* kDefaultUiFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

struct GlyphBitmap {
  int width = 0, height = 0;  // pixels of `coverage`
  int left = 0, top = 0;      // from the pen position to the bitmap's top-left (top: upwards)
  float advance = 0;          // pixels to the next pen position
  std::vector<uint8_t> coverage;
};

struct FontMetrics {
  float ascender = 0, descender = 0, line_height = 0;  // pixels; descender is negative
};

class UiFont {
 public:
  struct Opened {
    std::unique_ptr<UiFont> font;
    std::string error;  // empty on success
  };
  // Opens face 0 of a font file (TrueType, OpenType, collections).
  static Opened open(const std::string& path);
  UiFont(const UiFont&) = delete;
  UiFont& operator=(const UiFont&) = delete;
  ~UiFont();

  const std::string& path() const { return path_; }
  // Whether this font's own face has the character (the fallback is not asked).
  bool has_glyph(char32_t code_point) const;
  // A fuller font for the characters this one lacks (a subset font, as the web build ships):
  // `locate` gives its path, loading it first if need be, or "" when there is none. It is asked
  // once, when the first missing character is drawn or measured; from then on glyph() takes such
  // characters from that font.
  void set_fallback(std::function<std::string()> locate);
  // The rendered glyph, or nullptr when the font has none for that character. Pixel sizes are
  // clamped to 1..512. The pointer stays valid until the next call that renders a glyph.
  const GlyphBitmap* glyph(char32_t code_point, int pixel_size, bool bold);
  FontMetrics metrics(int pixel_size);
  // Sum of advances of a line of text (no line breaks) in pixels.
  float measure(std::u32string_view text, int pixel_size, bool bold);

 private:
  UiFont() = default;
  bool set_size(int pixel_size);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  UiFont* fallback();
  std::function<std::string()> locate_fallback_;
  std::unique_ptr<UiFont> fallback_;
  bool fallback_tried_ = false;
  std::string path_;
};

// Decodes UTF-8; malformed bytes become U+FFFD.
std::u32string decode_utf8(std::string_view text);

// Chooses the UI font (opens it now); returns the error, or "" when it opened.
std::string use_ui_font(const std::string& path);
// The UI font, opened from kDefaultUiFontPath on first use unless one was chosen; nullptr when
// it cannot be opened (ui_font_error() says why).
UiFont* ui_font();
const std::string& ui_font_error();
// Opens the UI font if needed; returns "" or a clear error naming the font and its package.
std::string ensure_ui_font();

}  // namespace snowy
