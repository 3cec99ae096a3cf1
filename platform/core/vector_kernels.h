#pragma once
// The switch that forces the scalar twins of every vector kernel (rasterizer, camera images, UI
// blends, the synthetic camera): SNOWY_SCALAR set to anything but "" or "0" when the process
// starts. Each kernel's scalar twin is the reference its tests compare with; the switch lets a
// whole frame, a scenario or a benchmark run on the twins alone, to measure and compare them.

namespace snowy {

// False when SNOWY_SCALAR asks for the scalar twins (read once).
bool vector_kernels_allowed();

}  // namespace snowy
