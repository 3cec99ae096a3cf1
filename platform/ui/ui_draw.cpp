#include "platform/ui/ui_draw.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/core/world.h"
#include "platform/render/png.h"
#include "platform/render/raster_bands.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_font.h"

namespace snowy {
namespace {

// Limits each side of a text mask, so one layer takes at most 4096 x 4096 bytes (16 MiB); text
// beyond that edge is cut off.
constexpr int kMaxMaskSide = 4096;
constexpr Rgba kInputFill{255, 255, 255, 255};
constexpr Rgba kInputStroke{201, 206, 214, 255};
constexpr Rgba kSliderTrack{221, 227, 236, 255};
constexpr Rgba kSliderAccent{255, 138, 61, 255};
constexpr float kInputPadding = 14;

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
};

// The screen's rectangle in the root's units, when it reaches beyond the root (a phone taller or
// wider than the design): the backgrounds and bars at the root's edges are drawn out to it.
struct ScreenReach {
  const UiNode* root = nullptr;
  float left = 0, top = 0, right = 0, bottom = 0;
};

struct DrawContext {
  Canvas canvas;
  UiFont* font;
  std::vector<const UiPackage*> packages;
  ScreenReach reach;

  const UiPicture* picture(const std::string& address) const {
    for (const UiPackage* p : packages)
      if (const UiPicture* pic = p ? p->picture(address) : nullptr) return pic;
    return nullptr;
  }
};

Rgba with_alpha(Rgba c, float factor) {
  c.a = static_cast<uint8_t>(std::clamp(c.a * factor, 0.0f, 255.0f));
  return c;
}

std::shared_ptr<const Image> decoded_picture(const UiPicture& pic) {
  if (!pic.decode_tried) {
    // Set before the attempt, so a file that fails to decode is not read again on every frame; the
    // picture then stays null.
    pic.decode_tried = true;
    std::ifstream in(pic.file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    DecodedPng png = decode_png(bytes);
    if (png.ok() && !png.image.empty())
      pic.decoded = std::make_shared<const Image>(std::move(png.image));
  }
  return pic.decoded;
}

// The meaning of points depends on the type: rect is x, y, width, height; ellipse is centre and
// radii; polygon and line are x, y pairs. Rect and ellipse must therefore carry four numbers. The
// fill is drawn before the stroke, so the border stays visible on top.
void draw_vector_shape(Canvas& canvas, const VectorShape& s, const Affine& m, float alpha,
                       bool grey) {
  const auto& p = s.points;
  auto paint_of = [&](Rgba c, std::optional<Rgba> bottom) { return Paint{c, bottom, alpha, grey}; };
  switch (s.type) {
    case VectorShape::Type::rect: {
      // Canvas draws boxes from the local origin, so the position goes into the transform; an
      // ellipse passes its centre directly.
      Affine at = m * Affine::translate(p[0], p[1]);
      if (s.fill)
        canvas.fill_round_rect(at, p[2], p[3], s.radius, paint_of(*s.fill, s.fill_bottom));
      if (s.stroke)
        canvas.stroke_round_rect(at, p[2], p[3], s.radius, s.stroke_width, paint_of(*s.stroke, {}));
      break;
    }
    case VectorShape::Type::ellipse:
      if (s.fill) canvas.fill_ellipse(m, p[0], p[1], p[2], p[3], paint_of(*s.fill, s.fill_bottom));
      if (s.stroke)
        canvas.stroke_ellipse(m, p[0], p[1], p[2], p[3], s.stroke_width, paint_of(*s.stroke, {}));
      break;
    case VectorShape::Type::polygon: {
      std::vector<Point2> pts;
      for (size_t i = 0; i + 1 < p.size(); i += 2) pts.push_back({p[i], p[i + 1]});
      if (s.fill) canvas.fill_polygon(m, pts, paint_of(*s.fill, s.fill_bottom));
      if (s.stroke) {
        // stroke_polyline leaves its ends open, so the first point is repeated to close the
        // outline. fill_polygon joins last to first by itself, which is why this comes after the
        // fill.
        pts.push_back(pts.front());
        canvas.stroke_polyline(m, pts, s.stroke_width, paint_of(*s.stroke, {}));
      }
      break;
    }
    case VectorShape::Type::line: {
      std::vector<Point2> pts;
      for (size_t i = 0; i + 1 < p.size(); i += 2) pts.push_back({p[i], p[i + 1]});
      // A line without a stroke colour falls back to its fill colour; with neither it is not
      // drawn.
      std::optional<Rgba> c = s.stroke ? s.stroke : s.fill;
      if (c) canvas.stroke_polyline(m, pts, s.width, paint_of(*c, {}));
      break;
    }
  }
}

void draw_picture(DrawContext& ctx, const std::string& address, const Affine& m, Rect area,
                  IconFit fit, float alpha, bool grey) {
  const UiPicture* pic = ctx.picture(address);
  if (!pic || area.w <= 0 || area.h <= 0) return;
  std::shared_ptr<const Image> image;
  float pw = pic->width, ph = pic->height;
  if (!pic->file.empty()) {
    image = decoded_picture(*pic);
    if (!image) return;
    // For a picture from a file the decoded size replaces the declared one, since draw_image
    // stretches over exactly pw x ph.
    pw = static_cast<float>(image->width);
    ph = static_cast<float>(image->height);
  }
  if (pw <= 0 || ph <= 0) return;
  Affine place;
  if (fit == IconFit::stretch) {
    place = Affine::translate(area.x, area.y) * Affine::scale(area.w / pw, area.h / ph);
  } else {
    // The smaller ratio keeps the whole picture inside, and the spare space is split evenly. A 100
    // x 100 picture in a 200 x 50 area gets s = 0.5 and is moved right by (200 - 50) / 2 = 75.
    float s = std::min(area.w / pw, area.h / ph);
    place = Affine::translate(area.x + (area.w - pw * s) / 2, area.y + (area.h - ph * s) / 2) *
            Affine::scale(s, s);
  }
  Affine pm = m * place;
  if (image) {
    ctx.canvas.draw_image(pm, *image, pw, ph, alpha, grey);
    return;
  }
  for (const VectorShape& s : pic->shapes) draw_vector_shape(ctx.canvas, s, pm, alpha, grey);
}

// Characters of scripts written without spaces: a line may break before or after any of them.
bool breaks_anywhere(char32_t cp) {
  // The ranges take in CJK punctuation too, such as U+3002, so layout_lines needs closes_phrase to
  // keep such a mark from starting a line.
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || cp >= 0x20000;
}

// Punctuation that closes a phrase and must not begin a line.
bool closes_phrase(char32_t cp) {
  static constexpr std::u32string_view kClosing = U"，。！？、；：」』）》〉】…,.!?;:)";
  return kClosing.find(cp) != std::u32string_view::npos;
}

// Splits text into lines at '\n' and, when wrapping, where a line would pass max_width pixels
// (between words where there are spaces, anywhere in CJK text).
std::vector<std::u32string> layout_lines(UiFont& font, const std::u32string& text, int px,
                                         bool bold, bool wrap, float max_width) {
  // There is at least one line from the start, so lines.back() is valid throughout and empty text
  // still gives one empty line.
  std::vector<std::u32string> lines(1);
  float width = 0;
  for (char32_t cp : text) {
    if (cp == U'\n') {
      lines.emplace_back();
      width = 0;
      continue;
    }
    if (cp == U'\r') continue;
    const GlyphBitmap* g = font.glyph(cp, px, bold);
    // A missing glyph counts as half the font size; make_text_mask advances its pen by the same
    // amount, and the two must agree.
    float adv = g ? g->advance : px * 0.5f;
    // An empty line is never broken, so a character wider than max_width still gets placed on a
    // line of its own.
    if (wrap && width + adv > max_width && !lines.back().empty()) {
      std::u32string& cur = lines.back();
      size_t space = cur.rfind(U' ');
      // The part of the current line that moves to the next one. With "hello wor" and an l that no
      // longer fits, the line is cut to "hello" and "wor" is carried, then the l joins it. A
      // single long word has no space to cut at, so nothing is carried and it is split where it
      // stands.
      std::u32string carry;
      if (cp != U' ' && (breaks_anywhere(cp) || breaks_anywhere(cur.back()))) {
        // Break right here; closing punctuation takes the character before it along.
        if (closes_phrase(cp) && cur.size() > 1) {
          carry = cur.substr(cur.size() - 1);
          cur.pop_back();
        }
      } else if (space != std::u32string::npos && space + 1 < cur.size() && cp != U' ') {
        carry = cur.substr(space + 1);
        cur.erase(space);
      }
      lines.push_back(carry);
      width = font.measure(carry, px, bold);
      // A space that overflows only ends the line; it is dropped so that the next line does not
      // begin with it.
      if (cp == U' ' && carry.empty()) continue;
    }
    lines.back().push_back(cp);
    width += adv;
  }
  return lines;
}

// Grows a coverage mask by `radius` pixels (for outlines), keeping edges smooth.
std::vector<uint8_t> dilate(const std::vector<uint8_t>& mask, int w, int h, float radius) {
  // Each inked texel stamps a soft disc into a separate output, because growing in place would let
  // already grown texels grow again. The disc is the same for every texel, so its offsets and
  // weights are worked out once.
  std::vector<uint8_t> out(mask.size(), 0);
  int r = static_cast<int>(std::ceil(radius));
  struct Tap {
    int dx, dy;
    float weight;
  };
  std::vector<Tap> taps;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      // The weight is 1 up to radius - 0.5 and falls to 0 at radius + 0.5. For radius 2, the
      // offset (1, 1) weighs 1, (2, 0) weighs 0.5 and (2, 1) about 0.26.
      float wgt =
          std::clamp(radius + 0.5f - std::sqrt(static_cast<float>(dx * dx + dy * dy)), 0.0f, 1.0f);
      if (wgt > 0) taps.push_back({dx, dy, wgt});
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = mask[static_cast<size_t>(y) * w + x];
      if (!v) continue;
      for (const Tap& t : taps) {
        int xx = x + t.dx, yy = y + t.dy;
        if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
        uint8_t& o = out[static_cast<size_t>(yy) * w + xx];
        // Taking the maximum keeps overlapping stamps within 255 and makes the result independent
        // of their order.
        o = std::max(o, static_cast<uint8_t>(v * t.weight));
      }
    }
  return out;
}

// A text laid out into a coverage mask (and its outline's, grown from it), as draw_text places
// it. Screens draw the same texts every frame, so the last masks made are kept.
struct TextMask {
  int width = 0, height = 0;
  std::vector<uint8_t> coverage, outline;
};

// Holds what the mask depends on, with sizes in pixels, so a new scale makes a new mask. Anything
// else that make_text_mask comes to use must be added, or an outdated mask would be returned.
// Colours are left out because they are applied at drawing. draw_text fills the fields by
// position, so their order matters.
struct TextMaskKey {
  std::string font;  // the font file
  std::string utf8;
  int px, pad, mw, mh;
  bool bold, wrap;
  TextAlign align;
  VerticalAlign valign;
  float bw, bh, outline_px;  // outline_px < 0: no outline
  bool operator==(const TextMaskKey&) const = default;
};

// Lays the text out in a box of bw x bh pixels that starts pad pixels inside the mask, then copies
// the glyphs in line by line. Ink outside the mask is clipped.
TextMask make_text_mask(UiFont& font, const TextMaskKey& k) {
  TextMask out;
  out.width = k.mw, out.height = k.mh;
  const int mw = k.mw, mh = k.mh, px = k.px, pad = k.pad;
  std::vector<uint8_t>& mask = out.coverage;
  mask.assign(static_cast<size_t>(mw) * mh, 0);
  std::u32string text = decode_utf8(k.utf8);
  auto lines = layout_lines(font, text, px, k.bold, k.wrap, k.bw);
  FontMetrics fm = font.metrics(px);
  float line_h = fm.line_height;
  float block_h = line_h * static_cast<float>(lines.size());
  // Negative when the lines are taller than the box: with bh = 40 and a block of 60, middle gives
  // -10, so the text overflows equally above and below.
  float top = k.valign == VerticalAlign::top      ? 0
              : k.valign == VerticalAlign::bottom ? k.bh - block_h
                                                  : (k.bh - block_h) / 2;
  // The ascender/descender box is centred; CJK ink sits a little high in it, so nudge down.
  float nudge = k.valign == VerticalAlign::middle ? px * 0.04f : 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    float lw = font.measure(lines[i], px, k.bold);
    float left = k.align == TextAlign::left    ? 0
                 : k.align == TextAlign::right ? k.bw - lw
                                               : (k.bw - lw) / 2;
    float pen = std::round(pad + left);
    // Each baseline is computed from the line index and rounded once, so rounding errors do not
    // add up from line to line.
    int baseline = static_cast<int>(std::lround(pad + top + nudge + fm.ascender + line_h * i));
    for (char32_t cp : lines[i]) {
      const GlyphBitmap* g = font.glyph(cp, px, k.bold);
      if (!g) {
        pen += px * 0.5f;
        continue;
      }
      // Only the drawing position is cut to a whole pixel; pen keeps its fraction for the
      // following glyphs. The glyph's top counts upwards from the baseline, hence the subtraction.
      int ox = static_cast<int>(pen) + g->left, oy = baseline - g->top;
      for (int gy = 0; gy < g->height; ++gy) {
        int yy = oy + gy;
        if (yy < 0 || yy >= mh) continue;
        for (int gx = 0; gx < g->width; ++gx) {
          int xx = ox + gx;
          if (xx < 0 || xx >= mw) continue;
          uint8_t v = g->coverage[static_cast<size_t>(gy) * g->width + gx];
          uint8_t& o = mask[static_cast<size_t>(yy) * mw + xx];
          // The maximum keeps the ink of a neighbouring glyph where the two bitmaps overlap.
          o = std::max(o, v);
        }
      }
      pen += g->advance;
    }
  }
  if (k.outline_px >= 0) out.outline = dilate(mask, mw, mh, k.outline_px);
  return out;
}

// Returns the cached mask for the key, making it if needed. The reference points into the cache,
// and the next call may move or overwrite that entry, so finish with one mask before asking for
// another.
const TextMask& text_mask(UiFont& font, TextMaskKey key) {
  struct Entry {
    TextMaskKey key;
    TextMask mask;
    uint64_t used;
  };
  constexpr size_t kKept = 128;
  static std::vector<Entry> kept;  // main thread only, like the UI font
  static uint64_t clock = 0;
  // Counts calls, not time; an entry's last count shows how recently it was used.
  ++clock;
  for (Entry& e : kept)
    if (e.key == key) {
      e.used = clock;
      return e.mask;
    }
  TextMask made = make_text_mask(font, key);
  if (kept.size() < kKept) {
    kept.push_back({std::move(key), std::move(made), clock});
    return kept.back().mask;
  }
  // The cache is full, so the entry unused for longest gives up its place.
  Entry& oldest = *std::min_element(kept.begin(), kept.end(),
                                    [](const Entry& a, const Entry& b) { return a.used < b.used; });
  oldest = {std::move(key), std::move(made), clock};
  return oldest.mask;
}

void draw_text(DrawContext& ctx, const std::string& utf8, const UiStyle& st, Rgba color,
               const Affine& m, Rect area, float alpha, bool grey) {
  if (utf8.empty() || !ctx.font || area.w <= 0 || area.h <= 0) return;
  UiFont& font = *ctx.font;
  float ppu = m.uniform_scale();
  // Glyphs are made at their final screen size rather than scaled afterwards: font size 24 at 1.5
  // pixels per unit gives 36. Below 2 pixels nothing is drawn, and above 512 the text stops
  // growing.
  int px = static_cast<int>(std::lround(st.font_size * ppu));
  if (px < 2) return;
  px = std::min(px, 512);
  float bw = area.w * ppu, bh = area.h * ppu;
  // A margin around the box, so that an outline can grow past the text box without being clipped.
  // An outline of 2 with a shadow at 1.5 pixels per unit gives 3 + 4.5 + 2 = 9.5, so 10.
  int pad = static_cast<int>(
      std::ceil((st.outline ? st.outline_width * ppu : 0) + (st.shadow ? 3 * ppu : 0) + 2));
  int mw = std::min(static_cast<int>(std::ceil(bw)) + 2 * pad, kMaxMaskSide);
  int mh = std::min(static_cast<int>(std::ceil(bh)) + 2 * pad, kMaxMaskSide);
  if (mw <= 0 || mh <= 0) return;
  // An outline of zero width counts as none: the key then gets -1, no outline mask is made, and
  // none may be drawn below.
  const bool outline = st.outline && st.outline_width > 0;
  const TextMask& mask =
      text_mask(font, {font.path(), utf8, px, pad, mw, mh, st.bold, st.wrap, st.align, st.valign,
                       bw, bh, outline ? st.outline_width * ppu : -1.0f});
  // Place the mask so that, unrotated, its pixels fall exactly on screen pixels.
  Affine at = m * Affine::translate(area.x - pad / ppu, area.y - pad / ppu);
  if (at.axis_aligned()) {
    Point2 o = at.apply({0, 0});
    // The correction is multiplied on the left, so it acts in screen pixels: an origin at (10.3,
    // 20.6) moves by (-0.3, 0.4). Canvas::draw_mask can then copy texels straight to pixels
    // instead of sampling.
    at = Affine::translate(std::round(o.x) - o.x, std::round(o.y) - o.y) * at;
  }
  // Back to front: shadow, outline, then the text itself, each covering the one before.
  if (st.shadow) {
    Affine sh = at * Affine::translate(3, 3);
    ctx.canvas.draw_mask(sh, mask.coverage.data(), mw, mh, ppu, *st.shadow, alpha, grey);
  }
  if (outline) ctx.canvas.draw_mask(at, mask.outline.data(), mw, mh, ppu, *st.outline, alpha, grey);
  ctx.canvas.draw_mask(at, mask.coverage.data(), mw, mh, ppu, color, alpha, grey);
}

// How far the box of `n` (the root, or a square-cornered box that spans the root from side to
// side, or from top to bottom, directly under it or inside groups that do) is drawn out beyond its
// rectangle to the screen's edges: a background or a bar ends at the screen's edge, not at the
// design area's. Its layout, and so every touch, stays where it is.
struct Extension {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// The rectangle of `n` in the root's units when it lies in the root unturned; nullopt otherwise.
std::optional<Rect> rect_in_root(const ScreenReach& r, const UiNode& n) {
  if (!r.root) return std::nullopt;
  if (&n == r.root) return Rect{0, 0, n.width(), n.height()};
  Rect rect{n.x(), n.y(), n.width(), n.height()};
  for (const UiNode* up = &n; up != r.root; up = up->parent()) {
    if (!up || up->rotation() != 0) return std::nullopt;
    if (up != &n) rect.x += up->x(), rect.y += up->y();
  }
  return rect;
}

// What `rect` (in the root's units) is drawn out by: to each screen edge that it touches, when it
// spans the root across (for the top and bottom, and the sides it touches) or down (for the
// sides, and the top and bottom it touches).
Extension reach_out(const ScreenReach& r, const Rect& rect, bool any_touched_side) {
  Extension e;
  constexpr float kTouch = 0.5f;  // design units
  const float x0 = rect.x, y0 = rect.y, x1 = x0 + rect.w, y1 = y0 + rect.h;
  const float rw = r.root->width(), rh = r.root->height();
  const bool across = x0 <= kTouch && x1 >= rw - kTouch;
  const bool down = y0 <= kTouch && y1 >= rh - kTouch;
  if (!across && !down) return e;
  const bool vertical = across || any_touched_side, horizontal = down || any_touched_side;
  if (vertical && y0 <= kTouch) e.top = std::max(0.0f, y0 - r.top);
  if (vertical && y1 >= rh - kTouch) e.bottom = std::max(0.0f, r.bottom - y1);
  if (horizontal && x0 <= kTouch) e.left = std::max(0.0f, x0 - r.left);
  if (horizontal && x1 >= rw - kTouch) e.right = std::max(0.0f, r.right - x1);
  return e;
}

Extension extension_to_screen(const DrawContext& ctx, const UiNode& n) {
  if (n.rotation() != 0 || n.style().shape != GraphShape::rect || n.style().radius > 0) return {};
  const std::optional<Rect> rect = rect_in_root(ctx.reach, n);
  return rect ? reach_out(ctx.reach, *rect, false) : Extension{};
}

// The same for a picture drawn stretched over a node that spans the root from side to side (or
// from top to bottom), as a strip of snow along the bottom does: it is drawn out to every screen
// edge that it touches by repeating its edge rows and columns.
Extension picture_extension_to_screen(const DrawContext& ctx, const UiNode& n) {
  if (n.style().icon_fit != IconFit::stretch || n.style().padding != 0 || !n.text().empty())
    return {};
  const std::optional<Rect> rect = rect_in_root(ctx.reach, n);
  return rect && &n != ctx.reach.root ? reach_out(ctx.reach, *rect, true) : Extension{};
}

// The picture as pixels: the decoded file, or the vector drawing rasterised once at its own size.
std::shared_ptr<const Image> picture_pixels(const UiPicture& pic) {
  if (!pic.file.empty()) return decoded_picture(pic);
  if (pic.rasterised) return pic.rasterised;
  const int w = std::clamp(static_cast<int>(std::lround(pic.width)), 1, kMaxMaskSide);
  const int h = std::clamp(static_cast<int>(std::lround(pic.height)), 1, kMaxMaskSide);
  Image image(w, h, {0, 0, 0, 0});
  Canvas canvas(image);
  const Affine fit = Affine::scale(w / pic.width, h / pic.height);
  for (const VectorShape& s : pic.shapes) draw_vector_shape(canvas, s, fit, 1, false);
  // The canvas left colours weighted by their coverage; the picture is read with straight alpha.
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    const int a = image.pixels[i + 3];
    for (int c = 0; c < 3 && a > 0; ++c)
      image.pixels[i + c] = static_cast<uint8_t>(std::min(255, image.pixels[i + c] * 255 / a));
  }
  pic.rasterised = std::make_shared<const Image>(std::move(image));
  return pic.rasterised;
}

// Pixels [x0, x0 + w) x [y0, y0 + h) of an image, as an image of their own.
Image crop(const Image& image, int x0, int y0, int w, int h) {
  Image out(w, h);
  for (int y = 0; y < h; ++y)
    std::copy_n(image.row(y0 + y) + static_cast<size_t>(x0) * 4, static_cast<size_t>(w) * 4,
                out.row(y));
  return out;
}

// Draws the extension of a stretched picture over the node's box (w x h at m): its edge rows
// above and below, its edge columns beside it and its corner pixels in the corners.
void draw_picture_extension(DrawContext& ctx, const UiNode& n, const Affine& m, float alpha,
                            bool grey) {
  const Extension e = picture_extension_to_screen(ctx, n);
  if (e.left <= 0 && e.top <= 0 && e.right <= 0 && e.bottom <= 0) return;
  const UiPicture* pic = ctx.picture(n.icon());
  std::shared_ptr<const Image> pixels = pic ? picture_pixels(*pic) : nullptr;
  if (!pixels || pixels->empty()) return;
  const Image& p = *pixels;
  const float w = n.width(), h = n.height();
  struct Part {
    float x, y, w, h;    // in the node's units
    int px, py, pw, ph;  // the picture's pixels that are stretched over it
  };
  const int right = p.width - 1, bottom = p.height - 1;
  const Part parts[] = {
      {0, -e.top, w, e.top, 0, 0, p.width, 1},
      {0, h, w, e.bottom, 0, bottom, p.width, 1},
      {-e.left, 0, e.left, h, 0, 0, 1, p.height},
      {w, 0, e.right, h, right, 0, 1, p.height},
      {-e.left, -e.top, e.left, e.top, 0, 0, 1, 1},
      {w, -e.top, e.right, e.top, right, 0, 1, 1},
      {-e.left, h, e.left, e.bottom, 0, bottom, 1, 1},
      {w, h, e.right, e.bottom, right, bottom, 1, 1},
  };
  for (const Part& part : parts) {
    if (part.w <= 0 || part.h <= 0) continue;
    const Image strip = crop(p, part.px, part.py, part.pw, part.ph);
    ctx.canvas.draw_image(m * Affine::translate(part.x, part.y), strip, part.w, part.h, alpha,
                          grey);
  }
}

void draw_box(DrawContext& ctx, const UiNode& n, const Affine& m, float alpha, bool grey) {
  const UiStyle& st = n.style();
  std::optional<Rgba> fill = st.fill, stroke = st.stroke;
  if (n.kind() == UiKind::text_input) {
    if (!fill) fill = kInputFill;
    if (!stroke) stroke = kInputStroke;
  }
  if (n.kind() == UiKind::slider) return;  // drawn by draw_slider
  float w = n.width(), h = n.height();
  if (fill) {
    Paint p{*fill, st.fill_bottom, alpha, grey};
    const Extension e = extension_to_screen(ctx, n);
    if (st.shape == GraphShape::ellipse)
      ctx.canvas.fill_ellipse(m, w / 2, h / 2, w / 2, h / 2, p);
    else
      ctx.canvas.fill_round_rect(m * Affine::translate(-e.left, -e.top), w + e.left + e.right,
                                 h + e.top + e.bottom, st.radius, p);
  }
  if (stroke && st.stroke_width > 0) {
    Paint p{*stroke, std::nullopt, alpha, grey};
    if (st.shape == GraphShape::ellipse)
      ctx.canvas.stroke_ellipse(m, w / 2, h / 2, w / 2, h / 2, st.stroke_width, p);
    else
      ctx.canvas.stroke_round_rect(m, w, h, st.radius, st.stroke_width, p);
  }
}

void draw_slider(DrawContext& ctx, const UiNode& n, const Affine& m, float alpha, bool grey) {
  const UiStyle& st = n.style();
  float w = n.width(), h = n.height();
  if (w <= 0 || h <= 0) return;
  // The knob's radius is half the height, but at most a quarter of the width, so that it still has
  // room to travel on a short slider.
  float knob = std::min(h / 2, w / 4);
  float track_h = std::max(h * 0.28f, 4.0f);
  float range = static_cast<float>(n.max_value() - n.min_value());
  // An empty or reversed range puts the knob at the left end and avoids dividing by zero.
  float t = range > 0 ? static_cast<float>((n.value() - n.min_value()) / range) : 0;
  // The centre runs from knob to w - knob, which keeps the knob within the box at both ends. With
  // w = 200 and h = 40, t = 0.5 gives 20 + 0.5 * 160 = 100.
  float cx = knob + t * (w - 2 * knob);
  Rgba accent = st.accent.value_or(kSliderAccent);
  Affine track = m * Affine::translate(0, (h - track_h) / 2);
  ctx.canvas.fill_round_rect(track, w, track_h, track_h / 2,
                             {st.fill.value_or(kSliderTrack), {}, alpha, grey});
  ctx.canvas.fill_round_rect(track, cx, track_h, track_h / 2, {accent, {}, alpha, grey});
  ctx.canvas.fill_ellipse(m, cx, h / 2, knob - 1, knob - 1,
                          {{255, 255, 255, 255}, {}, alpha, grey});
  ctx.canvas.stroke_ellipse(m, cx, h / 2, knob - 1, knob - 1, std::max(knob * 0.22f, 2.0f),
                            {accent, {}, alpha, grey});
}

void draw_node(DrawContext& ctx, const UiNode& n, const Affine& parent, float alpha, bool grey) {
  if (!n.visible() || !n.on_active_pages()) return;
  alpha *= n.alpha();
  if (alpha <= 0.002f) return;
  grey = grey || !n.enabled();
  Affine m = parent * Affine::translate(n.x(), n.y()) * Affine::rotate(n.rotation());
  const UiStyle& st = n.style();
  draw_box(ctx, n, m, alpha, grey);
  if (n.kind() == UiKind::slider) draw_slider(ctx, n, m, alpha, grey);

  float pad = st.padding;
  if (n.kind() == UiKind::text_input && pad == 0) pad = kInputPadding;
  Rect inner{pad, pad, n.width() - 2 * pad, n.height() - 2 * pad};
  Rect text_area = inner;
  const std::string& address = n.kind() == UiKind::loader ? n.url() : n.icon();
  if (!address.empty() && n.kind() != UiKind::slider && !n.icon_loader()) {
    Rect icon_area = inner;
    if (n.kind() == UiKind::button && !n.text().empty()) {
      // Icon at the left, as tall as the inner box; the text takes the rest.
      icon_area.w = std::min(inner.h, inner.w / 3);
      float gap = icon_area.w * 0.2f;
      text_area.x += icon_area.w + gap;
      text_area.w -= icon_area.w + gap;
    }
    draw_picture(ctx, address, m, icon_area, st.icon_fit, alpha, grey);
    if (n.kind() == UiKind::image) draw_picture_extension(ctx, n, m, alpha, grey);
  }
  if (n.kind() == UiKind::text_input) {
    if (!n.text().empty())
      draw_text(ctx, n.text(), st, st.color, m, text_area, alpha, grey);
    else
      draw_text(ctx, n.placeholder(), st, with_alpha(st.color, 0.45f), m, text_area, alpha, grey);
  } else if (n.kind() != UiKind::slider) {
    draw_text(ctx, n.text(), st, st.color, m, text_area, alpha, grey);
  }
  for (auto& c : n.children()) draw_node(ctx, *c, m, alpha, grey);
}

ScreenReach reach_of(const UiNode& root, const UiPlacement& pl, float sw, float sh) {
  ScreenReach r;
  if (pl.scale <= 0 || root.rotation() != 0) return r;
  r.root = &root;
  r.left = (0 - pl.offset_x) / pl.scale - root.x();
  r.top = (0 - pl.offset_y) / pl.scale - root.y();
  r.right = (sw - pl.offset_x) / pl.scale - root.x();
  r.bottom = (sh - pl.offset_y) / pl.scale - root.y();
  return r;
}

}  // namespace

std::string draw_ui_tree(const UiNode& root, Image& screen, const UiPlacement& placement,
                         const std::vector<const UiPackage*>& also) {
  DrawContext ctx{Canvas(screen), ui_font(), {root.package()}, {}};
  for (const UiPackage* p : also)
    if (p != root.package()) ctx.packages.push_back(p);
  Affine m = Affine::translate(placement.offset_x, placement.offset_y) *
             Affine::scale(placement.scale, placement.scale);
  ctx.reach = reach_of(root, placement, static_cast<float>(screen.width),
                       static_cast<float>(screen.height));
  draw_node(ctx, root, m, 1, false);
  return ctx.font ? std::string() : ui_font_error();
}

namespace {

// FNV-1a over the values draw_node reads.
struct LookHash {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void value(const T& v) {
    // Structs are refused because their padding bytes may differ between equal values and would
    // change the hash.
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    bytes(&v, sizeof v);
  }
  void text(const std::string& s) {
    // The length goes first, so that "ab" followed by "c" hashes differently from "a" followed by
    // "bc".
    value(s.size());
    bytes(s.data(), s.size());
  }
  void rgba(const Rgba& c) { bytes(&c, sizeof c); }
  void rgba(const std::optional<Rgba>& c) {
    // The flag marks an absent colour, so that moving a colour from one optional field to the next
    // changes the hash.
    value(c.has_value());
    if (c) rgba(*c);
  }
  void style(const UiStyle& st) {
    rgba(st.fill);
    rgba(st.fill_bottom);
    rgba(st.stroke);
    value(st.stroke_width);
    value(st.radius);
    value(st.shape);
    rgba(st.color);
    value(st.font_size);
    value(st.bold);
    value(st.wrap);
    value(st.align);
    value(st.valign);
    rgba(st.outline);
    value(st.outline_width);
    rgba(st.shadow);
    value(st.padding);
    value(st.icon_fit);
    rgba(st.accent);
    value(st.layout);
    value(st.gap);
  }
  void node(const UiNode& n) {
    // The same test as in draw_node: changes inside a hidden subtree do not alter the hash, while
    // showing or hiding it does.
    if (!n.visible() || !n.on_active_pages()) return;
    value(n.kind());
    value(n.x());
    value(n.y());
    value(n.width());
    value(n.height());
    value(n.rotation());
    value(n.alpha());
    value(n.enabled());
    style(n.style());
    text(n.text());
    text(n.placeholder());
    text(n.icon());
    text(n.url());
    // Only the presence of a loader is hashed, because that is all draw_node asks about it.
    value(n.icon_loader() != nullptr);
    value(n.value());
    value(n.min_value());
    value(n.max_value());
    // The count fixes the shape of the tree; without it a node's child and its next sibling could
    // give the same sequence of values.
    value(n.children().size());
    for (auto& c : n.children()) node(*c);
  }
};

// The look of one panel's drawing: its tree, where it lies on the picture, the picture's size
// and the packages its pictures come from.
uint64_t panel_look(const UiNode& root, const Affine& m,
                    const std::vector<const UiPackage*>& packages, const Image& screen, bool font) {
  LookHash hash;
  hash.value(screen.width);
  hash.value(screen.height);
  for (float v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) hash.value(v);
  for (const UiPackage* p : packages) hash.bytes(&p, sizeof p);
  hash.value(font);
  hash.node(root);
  return hash.h;
}

}  // namespace

std::string draw_ui(World& world, Image& screen) {
  std::vector<UiPanel*> panels;
  std::vector<const UiPackage*> packages;
  for (UiPanel* panel : world.find_all<UiPanel>()) {
    if (!panel->is_active_and_enabled() || !panel->root()) continue;
    panels.push_back(panel);
    packages.push_back(panel->root()->package());
  }
  const Screen& device = world.screen();
  float sw = device.width > 0 ? static_cast<float>(device.width) : static_cast<float>(screen.width);
  float sh =
      device.height > 0 ? static_cast<float>(device.height) : static_cast<float>(screen.height);
  Affine to_image = Affine::scale(screen.width / sw, screen.height / sh);
  UiFont* font = ui_font();
  // Each panel is drawn as its blends, kept while the panel looks the same, and the blends of
  // all panels are laid over the picture in bands: the bytes of drawing each panel in turn.
  std::vector<const UiBlendList*> drawings;
  for (UiPanel* panel : panels) {
    UiPlacement pl = panel->placement(sw, sh);
    std::vector<const UiPackage*> own_first = packages;
    std::stable_partition(own_first.begin(), own_first.end(),
                          [&](const UiPackage* p) { return p == panel->root()->package(); });
    Affine m =
        to_image * Affine::translate(pl.offset_x, pl.offset_y) * Affine::scale(pl.scale, pl.scale);
    UiPanel::KeptDrawing& kept = panel->kept_drawing();
    const uint64_t look = panel_look(*panel->root(), m, own_first, screen, font != nullptr);
    if (!kept.valid || kept.look != look) {
      kept.blends.clear();
      DrawContext ctx{Canvas(screen, &kept.blends), font, std::move(own_first), {}};
      ctx.reach = reach_of(*panel->root(), pl, sw, sh);
      draw_node(ctx, *panel->root(), m, 1, false);
      kept.blends.finish();
      kept.valid = true;
      kept.look = look;
    }
    drawings.push_back(&kept.blends);
  }
  raster::draw_in_bands({screen.pixels.data(), nullptr, screen.width, screen.height},
                        [&](const raster::Target& band, int) {
                          for (const UiBlendList* d : drawings)
                            d->replay(screen, band.first_row(), band.end_row());
                        });
  return font ? std::string() : ui_font_error();
}

uint64_t ui_look(World& world) {
  LookHash hash;
  const Screen& device = world.screen();
  hash.value(device.width);
  hash.value(device.height);
  for (UiPanel* panel : world.find_all<UiPanel>()) {
    if (!panel->is_active_and_enabled() || !panel->root()) continue;
    const void* package = panel->root()->package();
    // The package is identified by its address, not its contents, so changes made inside the same
    // package do not show in the hash.
    hash.bytes(&package, sizeof package);
    UiPlacement pl =
        panel->placement(static_cast<float>(device.width), static_cast<float>(device.height));
    hash.value(pl.scale);
    hash.value(pl.offset_x);
    hash.value(pl.offset_y);
    hash.node(*panel->root());
  }
  // Text appears only once there is a font, so its arrival has to change the result.
  hash.value(ui_font() != nullptr);
  return hash.h;
}

}  // namespace snowy
