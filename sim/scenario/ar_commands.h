#pragma once
// The simulator's AR commands: the printed sheets before the device's camera and what the
// tracking framework reports about them.
//
//   ar track IMAGE STATE        the framework reports the sheet IMAGE (a reference image name):
//                               added on first mention, then in state 0, 1 or 2; the sheet lies
//                               before the camera from then on (at the default pose, 0.4 m ahead,
//                               facing the camera, unless `ar pose` placed it)
//   ar colour IMAGE @FILE       the sheet now looks like the PNG FILE (the whole sheet as a child
//                               coloured it, stretched over the printed sheet); places it
//   ar pose IMAGE X Y Z P Y R   the sheet's centre at X, Y, Z metres in the camera's frame
//                               (+X right, +Y up, +Z ahead), turned by P, Y, R degrees about X, Y,
//                               Z (engine order: Z, then X, then Y); places it; the tracked
//                               image follows
//   ar camera rgba|yuv W H      the camera image: RGBA, or luminance plus interleaved
//                               chrominance (BT.601 full range, 4:2:0); default rgba 1920 x 1080,
//                               60 degrees across the long side
//
// The commands act on the device's AR hardware, which outlives app restarts; they may come before
// `start`. They take effect in the next frame.

// Their entries are added to the command table by add_ar_commands
// (sim/scenario/scenario_commands.h).

#include "sim/scenario/scenario_commands.h"
