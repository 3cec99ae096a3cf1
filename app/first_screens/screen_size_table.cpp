/*
 * Finds a screen's adjustment by comparing its exact pixel size with a constant table, row by row.
 * Width and height are not interchangeable, so portrait and landscape forms of one device need
 * separate rows.
 */
#include "app/first_screens/screen_size_table.h"

namespace screen_sizes {
namespace {

struct Row {
  int width, height;
  Adjustment adjustment;
};

// These two helpers differ only in the portrait_entry flag they set, which callers may use to pick
// the design for the layout.
constexpr Adjustment portrait(Side side, float amount) { return {side, amount, true}; }
constexpr Adjustment landscape(Side side, float amount) { return {side, amount, false}; }

// There is no tolerance or nearest match: 1080 x 2160 grows by 170 in height, while 1080 x 2156
// has its own row and grows by 200. A new size therefore needs its own row, and if a size were
// listed twice the earlier row would win.
constexpr Row kRows[] = {
    // Portrait sizes without a change.
    {640, 1136, portrait(Side::none, 0)},
    {720, 1280, portrait(Side::none, 0)},
    {1080, 1920, portrait(Side::none, 0)},
    {1242, 2208, portrait(Side::none, 0)},
    {1440, 2560, portrait(Side::none, 0)},
    // Portrait sizes that grow.
    {480, 800, portrait(Side::width, 50)},
    {1536, 2048, portrait(Side::width, 250)},
    {1668, 2224, portrait(Side::width, 250)},
    {2048, 2732, portrait(Side::width, 250)},
    {1080, 2160, portrait(Side::height, 170)},
    {1080, 2156, portrait(Side::height, 200)},
    {1080, 2198, portrait(Side::height, 200)},
    {1440, 2960, portrait(Side::height, 220)},
    {1080, 2248, portrait(Side::height, 230)},
    {1440, 3040, portrait(Side::height, 270)},
    {828, 1792, portrait(Side::height, 300)},
    {1080, 2340, portrait(Side::height, 300)},
    {1125, 2436, portrait(Side::height, 300)},
    {1170, 2532, portrait(Side::height, 300)},
    {1242, 2668, portrait(Side::height, 300)},
    {1242, 2688, portrait(Side::height, 300)},
    {1284, 2778, portrait(Side::height, 300)},
    // Landscape sizes that grow.
    {800, 480, landscape(Side::height, 50)},
    {2048, 1536, landscape(Side::height, 250)},
    {2224, 1668, landscape(Side::height, 250)},
    {2732, 2048, landscape(Side::height, 250)},
    {2159, 1080, landscape(Side::width, 170)},
    {2160, 1080, landscape(Side::width, 170)},
    {2198, 1080, landscape(Side::width, 200)},
    {2960, 1440, landscape(Side::width, 220)},
    {2248, 1080, landscape(Side::height, 230)},
    {3040, 1440, landscape(Side::width, 270)},
    {1792, 828, landscape(Side::width, 300)},
    {2436, 1125, landscape(Side::width, 300)},
    {2532, 1170, landscape(Side::width, 300)},
    {2668, 1242, landscape(Side::width, 300)},
    {2688, 1242, landscape(Side::width, 300)},
    {2778, 1284, landscape(Side::width, 300)},
};

}  // namespace

Adjustment adjustment_for(int width, int height) {
  for (const Row& row : kRows)
    if (row.width == width && row.height == height) return row.adjustment;
  // Same side and amount as a "none" row, but with portrait_entry false: 1080 x 1920 is found and
  // gives true, 1920 x 1080 is not listed and ends here.
  return {};
}

}  // namespace screen_sizes
