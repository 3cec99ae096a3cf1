#pragma once
// Edge smoothing: the anti-aliasing step of the 3D scene, a resolve on the finished picture. Where
// the depth buffer jumps between neighbouring pixels (a model's silhouette against the camera
// image or against a part behind it), the pixels on both sides are blended with their
// neighbours, so that the staircase of a hard edge reads as a smooth line; everywhere else the
// picture is left as drawn. It runs once after the screen's cameras have drawn, before the UI
// (which draws its own shapes and text with coverage already).
#include <cstdint>
#include <span>

namespace snowy::raster {

// `color`: width × height RGBA8 pixels; `depth`: one value per pixel, 0 near .. 1 far (1 where
// nothing was drawn). Changes only pixels next to a depth jump.
void smooth_geometry_edges(std::span<uint8_t> color, std::span<const float> depth, int width,
                           int height);

}  // namespace snowy::raster
