#pragma once
// Drawing a target in horizontal bands on the shared worker pool: every band is a Target limited
// to its rows (Target::band), drawn with the same bytes as the whole at once, so the picture does
// not depend on how many threads drew it.

#include <functional>

#include "platform/render/rasterizer.h"

namespace snowy::raster {

// How many bands draw_in_bands splits the target's rows into (1 on a single thread or for a
// target too small to be worth splitting).
int band_count(const Target& target);

// Calls draw(band, index) for each band, index < band_count(target), spread over the shared
// pool's threads; returns when all are drawn. Each band must write only its own rows.
void draw_in_bands(const Target& target, const std::function<void(const Target&, int)>& draw);

}  // namespace snowy::raster
