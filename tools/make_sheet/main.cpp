// make_sheet: draws the printable train colouring sheet and a coloured-in version of it.
//
//   make_sheet SHEETS_DIR COLOURED_PNG
//
// writes SHEETS_DIR/train.png (A4 portrait at 150 dpi: 1240 x 1754 pixels), SHEETS_DIR/train.json
// (its description: reference name, printed width, colouring area) and COLOURED_PNG (the same
// sheet with its colouring area filled in large crayon-like patches and gradients).
//
// The frame around the colouring area is dense and never repeats (scattered small pictures of
// many kinds, sizes, turns and colours, text, corner badges that differ), so that the sheet is
// recognised even when the colouring area is all flat colour. The same output every run: the
// scatter comes from a fixed seed.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/render/image.h"
#include "platform/render/render_system.h"
#include "platform/ui/ui_font.h"
#include "tools/make_sheet/canvas.h"

using make_sheet::Canvas;
using make_sheet::P;
using snowy::Image;
using snowy::Rgba;

namespace {

// Paints one page in layers through a Canvas over an Image, saves it with a JSON description, then
// floods a copy of the finished drawing with colour and saves that too. The frame, title and strip
// are placed in sheet pixels, while the train and its fills use design units mapped by kAreaX,
// kAreaY and kScale. colour_in starts its fills from points picked inside the outlines that
// draw_train leaves, so the line art has to come first, and a moved shape needs its seed moved
// too. The frame keeps a list of occupied circles, which is why badges and words go in before the
// random scatter.
constexpr int kWidth = 1240, kHeight = 1754;  // A4 at 150 dpi
// Matches the pixel size: 1240 pixels at 150 dpi is 8.27 inches, or 0.210 m. It goes into
// train.json as width_m, so a change of paper size has to change both.
constexpr float kPrintedWidth = 0.210f;       // metres
constexpr int kBand = 40, kBandInner = 200;   // the frame band, from the paper's edge
// The colouring area, pixels of the sheet. The train is drawn in design units of 940 x 1000
// scaled by kScale into it.
constexpr int kAreaX = 220, kAreaY = 410, kAreaW = 800, kAreaH = 850;
// 940 x 0.85 = 799 and 1000 x 0.85 = 850, so the whole design fits the 800 x 850 area without
// distortion.
constexpr float kScale = 0.85f;

const Rgba kInk{20, 20, 24, 255};
const Rgba kPaper{255, 255, 255, 255};
// Nine entries, and the code that picks from it writes the 9 out as "% 9". Removing a colour
// without changing those would read past the end.
const Rgba kPalette[] = {{200, 30, 45, 255},  {20, 110, 190, 255}, {30, 150, 70, 255},
                         {240, 170, 20, 255}, {130, 50, 160, 255}, {230, 90, 30, 255},
                         {10, 150, 160, 255}, {190, 40, 120, 255}, {90, 90, 100, 255}};

// --- The frame's small pictures ------------------------------------------------------------

void snowflake(Canvas& c, P o, float r, float turn, Rgba col) {
  for (int i = 0; i < 6; ++i) {
    // Angles run clockwise from straight up: y grows downwards on the sheet, hence sin for x and
    // minus cos for y. The six arms are 60 degrees apart.
    const float a = (turn + 60.0f * i) * std::numbers::pi_v<float> / 180;
    const P tip{o.x + r * std::sin(a), o.y - r * std::cos(a)};
    c.stroke(o, tip, r * 0.12f, col);
    for (float along : {0.55f, 0.8f}) {
      const P m{o.x + along * r * std::sin(a), o.y - along * r * std::cos(a)};
      for (float side : {-1.0f, 1.0f}) {
        // Each twig leans 0.7 radians, about 40 degrees, to either side of its arm and points
        // outwards.
        const float b = a + side * 0.7f;
        c.stroke(m, {m.x + 0.28f * r * std::sin(b), m.y - 0.28f * r * std::cos(b)}, r * 0.09f, col);
      }
    }
  }
}

void tree(Canvas& c, P o, float r, Rgba col) {
  // The trunk goes first: it starts at 0.55 r, and the lowest layer of branches, which ends at 0.6
  // r, then covers its top edge.
  c.fill_rect(o.x - r * 0.12f, o.y + r * 0.55f, o.x + r * 0.12f, o.y + r * 0.95f,
              {120, 70, 30, 255});
  for (int i = 0; i < 3; ++i) {
    // Each layer starts 0.45 r below the last but is 0.7 r high, so neighbours overlap by 0.25 r
    // and leave no gap. The half widths grow from 0.45 r to 0.65 r and 0.85 r.
    const float top = o.y - r + i * r * 0.45f, w = r * (0.45f + 0.2f * i);
    c.fill_polygon({{o.x, top}, {o.x + w, top + r * 0.7f}, {o.x - w, top + r * 0.7f}}, col);
  }
  c.fill_polygon(make_sheet::star_points({o.x, o.y - r}, r * 0.22f, r * 0.1f, 5, 0),
                 {250, 200, 20, 255});
}

void gift(Canvas& c, P o, float r, float turn, Rgba col) {
  auto box = make_sheet::regular(o, r * 0.8f, 4, 45 + turn);
  c.fill_polygon(box, col);
  const float a = turn * std::numbers::pi_v<float> / 180;
  // The box's own axes, turned with it. A square whose corners lie 0.8 r from the centre has a
  // half side of 0.8 / sqrt(2) = 0.57 r, so the ribbons end at the edges of the box.
  const P ux{std::cos(a) * r * 0.57f, std::sin(a) * r * 0.57f},
      uy{-std::sin(a) * r * 0.57f, std::cos(a) * r * 0.57f};
  c.stroke({o.x - ux.x, o.y - ux.y}, {o.x + ux.x, o.y + ux.y}, r * 0.16f, kPaper);
  c.stroke({o.x - uy.x, o.y - uy.y}, {o.x + uy.x, o.y + uy.y}, r * 0.16f, kPaper);
  // The two loops of the bow sit just beyond the edge that -uy points to, 0.3 of ux to either
  // side, so they turn with the box.
  c.ring({o.x - uy.x * 1.2f - ux.x * 0.3f, o.y - uy.y * 1.2f - ux.y * 0.3f}, r * 0.2f, r * 0.1f,
         col);
  c.ring({o.x - uy.x * 1.2f + ux.x * 0.3f, o.y - uy.y * 1.2f + ux.y * 0.3f}, r * 0.2f, r * 0.1f,
         col);
}

void bauble(Canvas& c, P o, float r, Rgba col) {
  c.disc(o, r * 0.75f, col);
  c.disc({o.x - r * 0.25f, o.y - r * 0.25f}, r * 0.18f, {255, 255, 255, 200});
  c.fill_rect(o.x - r * 0.2f, o.y - r * 0.95f, o.x + r * 0.2f, o.y - r * 0.7f, {200, 170, 60, 255});
}

void candy(Canvas& c, P o, float r, float turn, Rgba col) {
  const float a = turn * std::numbers::pi_v<float> / 180;
  // Turns a point given relative to the picture's centre by `turn` and moves it to the sheet, so
  // the cane can be described upright.
  auto at = [&](float x, float y) {
    return P{o.x + x * std::cos(a) - y * std::sin(a), o.y + x * std::sin(a) + y * std::cos(a)};
  };
  std::vector<P> cane;
  // Half a circle of radius 0.3 r in eight steps, from the short end on the left over the top to
  // the right. The point added after the loop makes the long straight stem.
  for (int i = 0; i <= 8; ++i) {
    const float t = std::numbers::pi_v<float> * i / 8;
    cane.push_back(at(-r * 0.3f * std::cos(t), -r * 0.5f - r * 0.3f * std::sin(t)));
  }
  cane.push_back(at(r * 0.3f, r * 0.9f));
  c.polyline(cane, r * 0.22f, kPaper);
  // Ten points make nine segments, and those starting at 0, 2, 4, 6 and 8 are coloured over the
  // paper-coloured cane. The last of these is the whole stem.
  for (size_t i = 0; i + 1 < cane.size(); i += 2) c.stroke(cane[i], cane[i + 1], r * 0.22f, col);
}

// Two discs over a triangle. The triangle's upper corners fall almost exactly on the rims of the
// discs (0.379 r from their centres, against a radius of 0.38 r), so the outline runs on without a
// step.
void heart(Canvas& c, P o, float r, Rgba col) {
  c.disc({o.x - r * 0.32f, o.y - r * 0.2f}, r * 0.38f, col);
  c.disc({o.x + r * 0.32f, o.y - r * 0.2f}, r * 0.38f, col);
  c.fill_polygon({{o.x - r * 0.68f, o.y - r * 0.08f},
                  {o.x + r * 0.68f, o.y - r * 0.08f},
                  {o.x, o.y + r * 0.75f}},
                 col);
}

void bell(Canvas& c, P o, float r, Rgba col) {
  c.fill_polygon({{o.x - r * 0.25f, o.y - r * 0.6f},
                  {o.x + r * 0.25f, o.y - r * 0.6f},
                  {o.x + r * 0.45f, o.y + r * 0.1f},
                  {o.x + r * 0.75f, o.y + r * 0.5f},
                  {o.x - r * 0.75f, o.y + r * 0.5f},
                  {o.x - r * 0.45f, o.y + r * 0.1f}},
                 col);
  c.disc({o.x, o.y - r * 0.6f}, r * 0.28f, col);
  c.disc({o.x, o.y + r * 0.62f}, r * 0.18f, {90, 60, 20, 255});
}

// --- The frame --------------------------------------------------------------------------------

// Whether a disc of radius r lies wholly in the frame band (r = 0: the point).
bool in_band(float x, float y, float r) {
  // A picture keeps 8 pixels clear of both edges of the band, leaving room for the border lines. A
  // bare point gets no margin, so the painted ground reaches right up to the edges.
  const float m = r > 0 ? 8 : 0;
  const bool inside_outer = x - r > kBand + m && y - r > kBand + m && x + r < kWidth - kBand - m &&
                            y + r < kHeight - kBand - m;
  // Compares the disc's bounding square, so near the inner corners it refuses some discs that
  // would just fit. For r = 20 on the left side, x has to be above 68 and at most 172.
  const bool inside_inner = x + r > kBandInner - m && y + r > kBandInner - m &&
                            x - r < kWidth - kBandInner + m && y - r < kHeight - kBandInner + m;
  return inside_outer && !inside_inner;
}

void draw_frame(Canvas& c) {
  // The band's ground: pale blue with faint waves whose frequencies never line up, so no two
  // places of the band look the same.
  Image& img = c.image();
  for (int y = kBand; y < kHeight - kBand; ++y)
    for (int x = kBand; x < kWidth - kBand; ++x) {
      // Tests the pixel's centre: column 199 (199.5) belongs to the left side of the band, column
      // 200 (200.5) no longer does.
      if (in_band(x + 0.5f, y + 0.5f, 0)) {
        const float w = std::sin(0.071f * x + 0.043f * y + 2 * std::sin(0.011f * y)) +
                        std::sin(0.029f * x - 0.067f * y + 3 * std::sin(0.0087f * x));
        // With w in that range k runs from 2 to 38, which keeps red within 197..233 and green
        // within 223..241. Neither can wrap around in the uint8_t conversions.
        const uint8_t k = static_cast<uint8_t>(20 + 9 * w);  // w is within -2..2
        img.set(x, y, {uint8_t(235 - k), uint8_t(242 - k / 2), 252, 255});
      }
    }
  // Every picture takes its values from this one sequence, so an extra draw anywhere, or a
  // different order, changes all the pictures that follow.
  std::mt19937 rng(20210501);
  std::uniform_real_distribution<float> ux(kBand, kWidth - kBand), uy(kBand, kHeight - kBand),
      ur(9, 30), turn(0, 360);
  struct Placed {
    P o;
    float r;
  };
  // Circles already taken. The badges, words and side letters enter theirs before the scatter
  // starts, because the scatter only avoids what is listed here.
  std::vector<Placed> placed;
  // Corner badges, each different, so the sheet's orientation is never in doubt.
  const char* badges[] = {"雪", "1", "★", "♪"};
  const P corners[] = {{120, 120},
                       {kWidth - 120.0f, 120},
                       {120, kHeight - 120.0f},
                       {kWidth - 120.0f, kHeight - 120.0f}};
  for (int i = 0; i < 4; ++i) {
    c.disc(corners[i], 62, kPalette[i]);
    c.ring(corners[i], 62, 6, kInk);
    c.ring(corners[i], 48, 3, kPaper);
    const float w = c.measure(badges[i], 56, true);
    c.text(corners[i].x - w / 2, corners[i].y + 20, badges[i], 56, kPaper, true);
    // Slightly more than the badge's radius of 62, to keep the scatter off its outer ring.
    placed.push_back({corners[i], 66});
  }
  // Words along the band.
  struct Word {
    const char* text;
    P at;
    int size;
    Rgba colour;
  };
  const Word words[] = {{"SNOWY EXPRESS", {300, 130}, 44, {180, 20, 40, 255}},
                        {"冬日列车 2021", {760, 132}, 40, {20, 90, 170, 255}},
                        {"NO. 0427", {240, kHeight - 92.0f}, 34, {40, 120, 60, 255}},
                        {"填色比赛", {560, kHeight - 90.0f}, 40, {140, 40, 150, 255}},
                        {"WINTER ★ LINE", {820, kHeight - 92.0f}, 30, {200, 90, 20, 255}}};
  for (const Word& w : words) {
    const float len = c.measure(w.text, w.size, true);
    // A paper-coloured box hides the waves behind the word. It reaches one text size above the y
    // given to text() and 0.35 of a size below, enough for descenders.
    c.fill_rect(w.at.x - 10, w.at.y - w.size, w.at.x + len + 10, w.at.y + w.size * 0.35f, kPaper);
    c.text(w.at.x, w.at.y, w.text, w.size, w.colour, true);
    // One circle stands for the whole word, so it also reserves room above and below: a word 300
    // pixels long takes a radius of 162.
    placed.push_back({{w.at.x + len / 2, w.at.y - w.size * 0.3f}, len / 2 + 12});
  }
  // Vertical words on the sides, one letter a line.
  const std::string left = "ABCDEFGHJK", right = "2468013579";
  for (size_t i = 0; i < left.size(); ++i) {
    const float y = 330 + i * 118.0f;
    c.text(62, y, left.substr(i, 1), 30, kPalette[i % 9], true);
    // The right side sits 50 pixels lower and starts four colours further on, so the two sides
    // don't mirror each other. `right` is read with the index of `left` and has to be at least as
    // long.
    c.text(kWidth - 84, y + 50, right.substr(i, 1), 30, kPalette[(i + 4) % 9], true);
    placed.push_back({{72, y - 10}, 22});
    placed.push_back({{kWidth - 74.0f, y + 40}, 22});
  }
  // The scatter: many small pictures, none the same.
  for (int attempt = 0; attempt < 120000 && placed.size() < 1400; ++attempt) {
    // Braces evaluate from left to right, so x is drawn before y. Function arguments would not
    // promise that order.
    const P o{ux(rng), uy(rng)};
    const float r = ur(rng);
    if (!in_band(o.x, o.y, r)) continue;
    bool free = true;
    // Centres have to be at least the sum of both radii plus 1 apart: a picture of radius 20 stays
    // 87 or more from a badge's centre.
    for (const Placed& p : placed)
      if (std::hypot(p.o.x - o.x, p.o.y - o.y) < p.r + r + 1) free = false;
    if (!free) continue;
    placed.push_back({o, r});
    // Drawn before the kind is chosen, even for the tree, which ignores it and mixes its own
    // green.
    const Rgba col = kPalette[rng() % 9];
    switch (rng() % 8) {
      case 0:
        snowflake(c, o, r, turn(rng), col);
        break;
      case 1:
        tree(c, o, r, {uint8_t(20 + rng() % 40), uint8_t(110 + rng() % 60), 50, 255});
        break;
      case 2:
        gift(c, o, r, turn(rng), col);
        break;
      case 3:
        bauble(c, o, r, col);
        break;
      case 4:
        candy(c, o, r, turn(rng), col);
        break;
      case 5:
        heart(c, o, r, col);
        break;
      case 6:
        bell(c, o, r, col);
        break;
      default:
        c.fill_polygon(make_sheet::star_points(o, r, r * 0.45f, 5 + rng() % 3, turn(rng)), col);
        break;
    }
  }
  // The borders come after the ground and the scatter, so their ink lies on top.
  c.polyline(make_sheet::rect_points(kBand, kBand, kWidth - kBand, kHeight - kBand), 8, kInk, true);
  c.polyline(
      make_sheet::rect_points(kBandInner, kBandInner, kWidth - kBandInner, kHeight - kBandInner), 5,
      kInk, true);
}

// --- The page: title, colouring area, the strip below ---------------------------------------

void draw_title(Canvas& c) {
  const char* title = "小小列车设计师";
  // Measured with the same size and weight as it is drawn; otherwise the line would sit off
  // centre.
  const float w = c.measure(title, 64, true);
  c.text((kWidth - w) / 2, 300, title, 64, kInk, true);
  const char* sub = "Colour the train, then point the camera at the sheet!";
  const float sw = c.measure(sub, 26);
  c.text((kWidth - sw) / 2, 360, sub, 26, {70, 70, 80, 255});
}

void draw_strip(Canvas& c) {
  // Below the colouring area: a name line and a row of small, different houses.
  c.text(240, 1330, "姓名 Name:", 30, kInk, true);
  c.stroke({430, 1334}, {730, 1334}, 3, kInk);
  c.text(760, 1330, "年龄 Age:", 30, kInk, true);
  c.stroke({910, 1334}, {1000, 1334}, 3, kInk);
  for (int i = 0; i < 7; ++i) {
    // i * 37 % 45 gives 0, 37, 29, 21, 13, 5 and 42, so the walls are 40 to 82 pixels high and no
    // two houses are equally tall.
    const float x = 250 + i * 110.0f, base = 1500, h = 40 + (i * 37 % 45);
    // Wall (i * 5) and roof (i * 2 + 1) would share a colour only if 3 * i left 1 when divided by
    // 9, which cannot happen, so each roof stands out from its wall.
    c.shape(make_sheet::rect_points(x, base - h, x + 60, base), 3, kInk, kPalette[(i * 5) % 9]);
    c.shape({{x - 6, base - h}, {x + 30, base - h - 22 - (i % 3) * 6.0f}, {x + 66, base - h}}, 3,
            kInk, kPalette[(i * 2 + 1) % 9]);
    c.fill_rect(x + 22, base - 18, x + 38, base, kPaper);
  }
}

// The train in plain line art, inside the colouring area (coordinates relative to its corner).
void draw_train(Canvas& c) {
  // Design units to sheet pixels: A(130, 150), the centre of the sun, becomes (330.5, 537.5).
  // Radii have to be multiplied by kScale separately; line widths are given in pixels.
  auto A = [](float x, float y) { return P{kAreaX + x * kScale, kAreaY + y * kScale}; };
  auto rect = [&](float x0, float y0, float x1, float y1) {
    const P a = A(x0, y0), b = A(x1, y1);
    return make_sheet::rect_points(a.x, a.y, b.x, b.y);
  };
  const float line = 5;
  c.polyline(make_sheet::rect_points(kAreaX, kAreaY, kAreaX + kAreaW, kAreaY + kAreaH), 4,
             {120, 120, 130, 255}, true);
  // Background: sun, mountains, clouds.
  c.circle_shape(A(130, 150), 60 * kScale, line, kInk, kPaper);
  for (int i = 0; i < 10; ++i) {
    const float a = i * 36 * std::numbers::pi_v<float> / 180;
    c.stroke(A(130 + 80 * std::cos(a), 150 + 80 * std::sin(a)),
             A(130 + 105 * std::cos(a), 150 + 105 * std::sin(a)), 5, kInk);
  }
  c.shape({A(0, 640), A(170, 330), A(300, 520), A(420, 300), A(600, 640)}, line, kInk, kPaper);
  c.polyline({A(130, 403), A(170, 330), A(212, 393)}, 4, kInk);
  c.polyline({A(370, 390), A(420, 300), A(470, 380)}, 4, kInk);
  c.shape({A(560, 640), A(760, 360), A(940, 560), A(940, 640)}, line, kInk, kPaper);
  for (P o : {A(600, 170), A(650, 150), A(700, 175)})
    c.circle_shape(o, 45 * kScale, line, kInk, kPaper);
  // Wipes out the arcs where the three circles cross, leaving one cloud; the stroke at 215 then
  // closes it with a flat base.
  c.fill_rect(A(580, 170).x, A(580, 170).y, A(720, 210).x, A(720, 210).y, kPaper);
  c.stroke(A(560, 215), A(740, 215), line, kInk);
  // Ground and rails.
  c.shape({A(0, 840), A(940, 840), A(940, 1000), A(0, 1000)}, line, kInk, kPaper);
  // Sleepers of 30 units every 60; the last spans 910 to 940 and ends exactly at the area's right
  // edge.
  for (int i = 0; i < 16; ++i)
    c.shape(rect(10 + i * 60.0f, 832, 40 + i * 60.0f, 852), 4, kInk, kPaper);
  c.stroke(A(0, 826), A(940, 826), 8, kInk);
  for (int i = 0; i < 7; ++i)
    c.circle_shape(A(60 + i * 140.0f, 930 + (i % 2) * 20.0f), (22 + (i % 3) * 6.0f) * kScale, 4,
                   kInk, kPaper);
  // Smoke.
  for (auto [x, y, r] :
       {std::tuple{800.0f, 330.0f, 40.0f}, {860.0f, 260.0f, 50.0f}, {770.0f, 215.0f, 34.0f}})
    c.circle_shape(A(x, y), r * kScale, line, kInk, kPaper);
  // Carriage.
  c.shape(rect(70, 470, 390, 520), line, kInk, kPaper);
  c.shape(rect(80, 515, 380, 730), line, kInk, kPaper);
  for (int i = 0; i < 3; ++i)
    c.shape(rect(105 + i * 92.0f, 550, 175 + i * 92.0f, 630), line, kInk, kPaper);
  // Splits the carriage body into an upper part with the windows and a lower strip, which
  // colour_in fills separately.
  c.stroke(A(80, 670), A(380, 670), 4, kInk);
  c.stroke(A(380, 712), A(430, 712), 10, kInk);
  // Locomotive: cab, boiler, dome, chimney, lamp, chassis, cowcatcher.
  c.shape(rect(405, 410, 545, 445), line, kInk, kPaper);
  c.shape(rect(420, 440, 530, 705), line, kInk, kPaper);
  c.shape(rect(445, 470, 505, 545), line, kInk, kPaper);
  // A whole circle, of which the boiler drawn next covers the lower half, leaving the dome.
  c.circle_shape(A(645, 525), 36 * kScale, line, kInk, kPaper);
  c.shape(rect(530, 525, 840, 705), line, kInk, kPaper);
  // Three bands cut the boiler into four regions, so colour_in needs four seeds for it.
  for (float x : {610.0f, 700.0f, 790.0f}) c.stroke(A(x, 525), A(x, 705), 4, kInk);
  c.shape({A(740, 525), A(750, 430), A(790, 430), A(800, 525)}, line, kInk, kPaper);
  c.shape(rect(725, 405, 815, 432), line, kInk, kPaper);
  c.shape({A(840, 545), A(870, 560), A(870, 690), A(840, 705)}, line, kInk, kPaper);
  c.circle_shape(A(868, 585), 18 * kScale, line, kInk, kPaper);
  c.shape(rect(420, 705, 880, 745), line, kInk, kPaper);
  c.shape({A(870, 705), A(925, 800), A(870, 800)}, line, kInk, kPaper);
  // Wheels on the rail.
  struct Wheel {
    float x, r;
  };
  for (Wheel w : {Wheel{140, 40}, Wheel{320, 40}, Wheel{485, 58}, Wheel{640, 50}, Wheel{775, 50}}) {
    // Puts the bottom of every wheel on the rail at 826: the large wheel of radius 58 has its axle
    // at 768, those of radius 50 at 776. colour_in repeats this table and the two have to agree.
    const P o = A(w.x, 826 - w.r);
    const float r = w.r * kScale;
    c.circle_shape(o, r, line, kInk, kPaper);
    c.ring(o, r * 0.35f, 4, kInk);
    for (int i = 0; i < 6; ++i) {
      const float a = i * 60 * std::numbers::pi_v<float> / 180;
      c.stroke({o.x + r * 0.35f * std::cos(a), o.y + r * 0.35f * std::sin(a)},
               {o.x + r * 0.9f * std::cos(a), o.y + r * 0.9f * std::sin(a)}, 4, kInk);
    }
  }
  // Its ends are the axles of the first and last driving wheels, (485, 768) and (775, 776). It
  // comes last so that it crosses in front of the wheels.
  c.stroke(A(485, 768), A(775, 776), 10, kInk);  // coupling rod
}

// --- The coloured version ---------------------------------------------------------------------

// A crayon colour: the base colour along a gradient, with faint streaks.
Rgba crayon(Rgba from, Rgba to, float t, int x, int y) {
  // Pixels before the start or past the end of a gradient keep its end colour.
  t = std::clamp(t, 0.0f, 1.0f);
  // At most 6 levels up or down and equal for all three channels, so it changes the lightness and
  // hardly the hue.
  const float streak = 6.0f * std::sin(0.21f * x + 0.05f * y) * std::sin(0.013f * y + 0.4f);
  auto mix = [&](uint8_t a, uint8_t b) {
    // The clamp matters for pale colours: 250 + 6 = 256 does not fit in a uint8_t.
    return static_cast<uint8_t>(std::clamp(a + (b - a) * t + streak, 0.0f, 255.0f));
  };
  return {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), 255};
}

void colour_in(Canvas& c) {
  // The same mapping as A in draw_train, cut to whole pixels: (130, 150) gives (330, 537).
  auto at = [](float x, float y) {
    return std::pair{int(kAreaX + x * kScale), int(kAreaY + y * kScale)};
  };
  struct Fill {
    float x, y;
    Rgba from, to;
    // `start` and `length` are in design units along the chosen direction. The sun, centred on 130
    // with radius 60, therefore runs across from 70 for 120.
    bool vertical;  // gradient down (else across)
    float start, length;
  };
  // One seed for each closed region, not for each object. The left mountain needs two because the
  // carriage roof hides the valley between its peaks, and the chimney and boiler likewise part the
  // two seeds of the right one.
  const Fill fills[] = {
      {470, 60, {120, 180, 240, 255}, {220, 235, 250, 255}, true, 0, 600},     // sky
      {130, 150, {255, 210, 40, 255}, {250, 150, 30, 255}, false, 70, 120},    // sun
      {170, 430, {120, 140, 170, 255}, {200, 210, 225, 255}, true, 300, 340},  // mountains
      {420, 370, {120, 140, 170, 255}, {200, 210, 225, 255}, true, 300, 340},
      {905, 600, {110, 130, 160, 255}, {190, 200, 220, 255}, true, 360, 280},
      {700, 480, {110, 130, 160, 255}, {190, 200, 220, 255}, true, 360, 280},
      {30, 900, {235, 240, 250, 255}, {200, 215, 235, 255}, true, 850, 150},   // snow
      {230, 490, {30, 120, 60, 255}, {40, 160, 80, 255}, false, 70, 320},      // carriage roof
      {230, 690, {200, 40, 40, 255}, {240, 110, 60, 255}, false, 80, 300},     // carriage body
      {230, 540, {240, 240, 200, 255}, {250, 220, 170, 255}, false, 80, 300},  // carriage side
      {140, 590, {250, 230, 120, 255}, {250, 200, 90, 255}, true, 550, 80},    // windows
      {230, 590, {250, 230, 120, 255}, {250, 200, 90, 255}, true, 550, 80},
      {320, 590, {250, 230, 120, 255}, {250, 200, 90, 255}, true, 550, 80},
      {475, 425, {40, 40, 60, 255}, {70, 70, 90, 255}, false, 405, 140},      // cab roof
      {430, 620, {30, 80, 190, 255}, {60, 130, 230, 255}, true, 445, 260},    // cab
      {475, 500, {250, 240, 170, 255}, {240, 220, 140, 255}, true, 470, 75},  // cab window
      {570, 615, {210, 30, 40, 255}, {250, 90, 60, 255}, true, 525, 180},     // boiler, in bands
      {655, 615, {220, 40, 50, 255}, {250, 110, 60, 255}, true, 525, 180},
      {745, 615, {210, 30, 40, 255}, {250, 90, 60, 255}, true, 525, 180},
      {815, 615, {220, 40, 50, 255}, {250, 110, 60, 255}, true, 525, 180},
      {645, 505, {240, 190, 40, 255}, {250, 220, 90, 255}, true, 490, 36},  // dome
      {770, 480, {40, 40, 50, 255}, {90, 90, 100, 255}, true, 430, 95},     // chimney
      {770, 418, {40, 40, 50, 255}, {90, 90, 100, 255}, true, 405, 27},
      {855, 640, {240, 180, 30, 255}, {250, 210, 80, 255}, true, 545, 160},  // smokebox
      {650, 725, {50, 50, 60, 255}, {80, 80, 95, 255}, false, 420, 460},     // chassis
      {890, 785, {230, 170, 20, 255}, {250, 200, 60, 255}, true, 705, 95},   // cowcatcher
  };
  for (const Fill& f : fills) {
    auto [sx, sy] = at(f.x, f.y);
    const Fill copy = f;
    c.flood(sx, sy, [copy](int x, int y) {
      // Undoes the mapping to find the pixel's place in the gradient: column 330 is 110 / 0.85 =
      // 129.4 units, and for the sun (129.4 - 70) / 120 is about 0.5, halfway between its colours.
      const float pos = (copy.vertical ? float(y - kAreaY) : float(x - kAreaX)) / kScale;
      return crayon(copy.from, copy.to, (pos - copy.start) / copy.length, x, y);
    });
  }
  // Wheels: dark rims; hubs gold.
  struct Wheel {
    float x, r;
  };
  for (Wheel w : {Wheel{140, 40}, Wheel{320, 40}, Wheel{485, 58}, Wheel{640, 50}, Wheel{775, 50}})
    for (int i = 0; i < 6; ++i) {
      // Spokes stand at 0, 60, 120 degrees and so on, so adding 30 puts each seed midway between
      // two of them, and 0.65 r lies between the hub ring at 0.35 r and the rim.
      const float a = (i * 60 + 30) * std::numbers::pi_v<float> / 180;
      auto [sx, sy] = at(w.x + w.r * 0.65f * std::cos(a), 826 - w.r + w.r * 0.65f * std::sin(a));
      c.flood(sx, sy, [](int x, int y) {
        return crayon({60, 60, 70, 255}, {40, 40, 50, 255}, 0.5f, x, y);
      });
    }
}

// An empty error string means success. A failure is reported here, so callers only need to turn
// the result into an exit code.
bool write(const Image& image, const std::string& path) {
  const std::string error = snowy::write_png_file(image, path);
  if (!error.empty()) std::fprintf(stderr, "make_sheet: %s\n", error.c_str());
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_sheet SHEETS_DIR COLOURED_PNG\n");
    return 2;
  }
  // Has to come before any drawing, since the frame already measures and draws text.
  if (std::string e = snowy::ensure_ui_font(); !e.empty()) {
    std::fprintf(stderr, "make_sheet: %s\n", e.c_str());
    return 1;
  }
  const std::string dir = argv[1];
  Image sheet(kWidth, kHeight, kPaper);
  Canvas canvas(sheet);
  draw_frame(canvas);
  draw_title(canvas);
  draw_train(canvas);
  draw_strip(canvas);
  if (!write(sheet, dir + "/train.png")) return 1;

  std::ofstream json(dir + "/train.json", std::ios::trunc);
  // Fixed notation with three decimals writes the width as 0.210; the integers after it are not
  // affected.
  json << "{\n  \"name\": \"train\",\n  \"picture\": \"train.png\",\n  \"width_m\": " << std::fixed
       << std::setprecision(3) << kPrintedWidth << ",\n"
       << "  \"colouring_area\": {\"x\": " << kAreaX << ", \"y\": " << kAreaY
       << ", \"width\": " << kAreaW << ", \"height\": " << kAreaH << "}\n}\n";
  if (!json) {
    std::fprintf(stderr, "make_sheet: cannot write %s/train.json\n", dir.c_str());
    return 1;
  }

  // The copy is taken from the finished drawing, whose ink lines bound the fills. train.png is
  // already written, so colouring cannot reach it.
  Image coloured = sheet;
  Canvas colour_canvas(coloured);
  colour_in(colour_canvas);
  return write(coloured, argv[2]) ? 0 : 1;
}
