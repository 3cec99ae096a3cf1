/*
 * Turns characters into cached 8-bit coverage bitmaps and pixel measurements through FreeType. A
 * glyph request goes to the cache first, then to the face, and for a character the face lacks to a
 * fallback font located on first need. Rendering and metrics share one face whose pixel size is
 * switched on demand, so both call set_size() before they read from it. The UTF-8 decoder yields
 * code points in the form that measuring takes, and a process-wide slot holds the UI font with the
 * error of its last opening.
 */
#include "platform/ui/ui_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>

namespace snowy {

struct UiFont::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int current_size = 0;
  // (code point, pixel size, bold) -> glyph; cleared when it grows past a bound.
  std::map<std::tuple<char32_t, int, bool>, GlyphBitmap> cache;

  // The face belongs to the library, so it is released first; either may be null when open() gave
  // up partway.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {
constexpr size_t kMaxCachedGlyphs = 8192;
int clamp_size(int px) { return std::clamp(px, 1, 512); }
}  // namespace

UiFont::Opened UiFont::open(const std::string& path) {
  Opened out;
  std::unique_ptr<UiFont> font(new UiFont());
  font->impl_ = std::make_unique<Impl>();
  font->path_ = path;
  if (FT_Init_FreeType(&font->impl_->library) != 0) {
    out.error = "FreeType could not start";
    return out;
  }
  FT_Error e = FT_New_Face(font->impl_->library, path.c_str(), 0, &font->impl_->face);
  if (e != 0) {
    font->impl_->face = nullptr;
    out.error = e == FT_Err_Cannot_Open_Resource ? "cannot open the font file " + path
                                                 : "not a usable font file: " + path;
    return out;
  }
  if (!FT_IS_SCALABLE(font->impl_->face)) {
    out.error = "the font has no outlines: " + path;
    return out;
  }
  out.font = std::move(font);
  return out;
}

UiFont::~UiFont() = default;

bool UiFont::set_size(int px) {
  if (impl_->current_size == px) return true;
  if (FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(px)) != 0) return false;
  impl_->current_size = px;
  return true;
}

bool UiFont::has_glyph(char32_t cp) const { return FT_Get_Char_Index(impl_->face, cp) != 0; }

void UiFont::set_fallback(std::function<std::string()> locate) {
  locate_fallback_ = std::move(locate);
  fallback_.reset();
  fallback_tried_ = false;
}

UiFont* UiFont::fallback() {
  if (!fallback_tried_ && locate_fallback_) {
    // Marked before the search, so a failed one is not repeated for each missing character;
    // set_fallback() clears the mark.
    fallback_tried_ = true;
    std::string path = locate_fallback_();
    if (!path.empty()) fallback_ = open(path).font;
  }
  return fallback_.get();
}

const GlyphBitmap* UiFont::glyph(char32_t cp, int px, bool bold) {
  px = clamp_size(px);
  auto key = std::make_tuple(cp, px, bold);
  if (auto it = impl_->cache.find(key); it != impl_->cache.end()) return &it->second;
  FT_UInt index = FT_Get_Char_Index(impl_->face, cp);
  // Index 0 means the face lacks the character. The fallback caches the result itself, and since
  // open() gives it no locator of its own, the search ends there.
  if (index == 0) {
    UiFont* fuller = fallback();
    return fuller ? fuller->glyph(cp, px, bold) : nullptr;
  }
  if (!set_size(px)) return nullptr;
  FT_Face face = impl_->face;
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return nullptr;
  GlyphBitmap g;
  g.advance = face->glyph->advance.x / 64.0f;
  if (bold && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    // A 24th of the size in 1/64 pixel units, but at least half a pixel: 48 px gives 128, or 2
    // pixels, while 10 px gives 26 and is raised to 32. The advance grows equally, to leave room
    // for the thicker strokes.
    FT_Pos strength = std::max<FT_Pos>(px * 64 / 24, 32);
    FT_Outline_Embolden(&face->glyph->outline, strength);
    g.advance += strength / 64.0f;
  }
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
  const FT_Bitmap& bm = face->glyph->bitmap;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  g.left = face->glyph->bitmap_left;
  g.top = face->glyph->bitmap_top;
  g.coverage.resize(static_cast<size_t>(g.width) * g.height);
  // Copied row by row because pitch, the byte distance between FreeType's rows, can differ from
  // the width.
  for (int y = 0; y < g.height; ++y)
    std::memcpy(g.coverage.data() + static_cast<size_t>(y) * g.width,
                bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch, static_cast<size_t>(g.width));
  // Emptying the cache ends the pointers handed out before; merely adding an entry does not, as
  // map entries stay in place.
  if (impl_->cache.size() >= kMaxCachedGlyphs) impl_->cache.clear();
  return &impl_->cache.emplace(key, std::move(g)).first->second;
}

FontMetrics UiFont::metrics(int px) {
  px = clamp_size(px);
  FontMetrics m;
  if (!set_size(px)) return m;
  const FT_Size_Metrics& sm = impl_->face->size->metrics;
  m.ascender = sm.ascender / 64.0f;
  m.descender = sm.descender / 64.0f;
  m.line_height = std::max(sm.height / 64.0f, m.ascender - m.descender);
  return m;
}

float UiFont::measure(std::u32string_view text, int px, bool bold) {
  float w = 0;
  for (char32_t cp : text) {
    if (const GlyphBitmap* g = glyph(cp, px, bold))
      w += g->advance;
    else
      w += clamp_size(px) * 0.5f;
  }
  return w;
}

std::u32string decode_utf8(std::string_view s) {
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    bool ok = extra > 0 && i + extra < s.size();
    char32_t cp = b & (0x3F >> extra);
    for (int k = 1; ok && k <= extra; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    if (!ok || cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      out.push_back(0xFFFD);
      // Skips a single byte, so decoding resumes at the next possible lead byte; a cut-off E4 B8
      // gives two U+FFFD.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

namespace {
struct FontSlot {
  std::unique_ptr<UiFont> font;
  std::string error;
  bool tried = false;
};
FontSlot& slot() {
  static FontSlot s;
  return s;
}
}  // namespace

std::string use_ui_font(const std::string& path) {
  FontSlot& s = slot();
  auto opened = UiFont::open(path);
  // Set even when opening fails, so ui_font() does not replace a chosen font with the default one.
  // The former font is destroyed on the next line, which ends pointers to it.
  s.tried = true;
  s.font = std::move(opened.font);
  s.error = opened.error.empty() ? "" : "UI font: " + opened.error;
  return s.error;
}

UiFont* ui_font() {
  FontSlot& s = slot();
  if (!s.tried) {
    use_ui_font(kDefaultUiFontPath);
    if (!s.font) s.error += " (install the Debian package fonts-wqy-microhei)";
  }
  return s.font.get();
}

const std::string& ui_font_error() { return slot().error; }

// ui_font() has to run first, as the opening it may do is what fills in the error.
std::string ensure_ui_font() { return ui_font() ? std::string() : ui_font_error(); }

}  // namespace snowy
