#include "platform/render/raster_bands.h"

#include <algorithm>

#include "platform/core/worker_pool.h"

namespace snowy::raster {
namespace {

// Bands are whole multiples of eight rows (the eight-row blocks of the vector paths stay whole)
// and at least this many rows, below which splitting costs more than it gains.
constexpr int kMinBandRows = 64;
// Several bands per thread, taken in turn as threads free up: a train drawn over a few bands
// does not leave the other threads idle.
constexpr int kBandsPerThread = 3;

int rows_of(const Target& t) { return std::max(0, t.end_row() - t.first_row()); }

struct Layout {
  int count = 1;  // bands
  int rows = 0;   // rows per band (the last may have fewer)
};

Layout layout_of(const Target& t) {
  const int rows = rows_of(t);
  const int threads = WorkerPool::shared().threads();
  const int wanted = std::min(threads * kBandsPerThread, rows / kMinBandRows);
  if (threads <= 1 || wanted <= 1) return {1, rows};
  const int per = ((rows + wanted - 1) / wanted + 7) / 8 * 8;
  // Rounding up to eights may leave the last bands empty: only those with rows count.
  return {(rows + per - 1) / per, per};
}

}  // namespace

int band_count(const Target& target) { return layout_of(target).count; }

void draw_in_bands(const Target& target, const std::function<void(const Target&, int)>& draw) {
  const Layout layout = layout_of(target);
  if (layout.count <= 1) {
    draw(target, 0);
    return;
  }
  const int first = target.first_row();
  WorkerPool::shared().run(layout.count, [&](int i) {
    draw(target.band(first + i * layout.rows, first + (i + 1) * layout.rows), i);
  });
}

}  // namespace snowy::raster
