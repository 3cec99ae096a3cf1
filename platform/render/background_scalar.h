#pragma once
// The scalar twin of the camera background's luminance/chrominance kernel over a separable display
// transform: where each target column and row meets the planes is worked out once per frame, so
// a pixel costs its two blends and the colour conversion alone, in the arithmetic (and so to the
// bytes) of BackgroundYuvShade::Runs. Pixels whose footprints reach past the planes go by the runs.

#include "platform/render/background_kernels.h"

namespace snowy::raster::detail {

// Every pixel of the target's band.
void fill_separable_yuv_scalar(BackgroundYuvShade::Runs& runs, const Target& t,
                               const YuvKernel& kernel);

}  // namespace snowy::raster::detail
