#pragma once
// `snowy capture PHOTO --out FILE.png [--sheet NAME] [--assets DIR]`: the colouring area of a
// coloured sheet, cut out of a photo by the app's own detection and region capture.

#include <string>
#include <vector>

namespace snowy::cli {

// Its lines of the command's usage text.
extern const char* const kCaptureUsage;

// Runs the command (arguments after "capture"); the exit code: 0 written, 1 no sheet found,
// 2 bad arguments or a file that cannot be read or written.
int capture_command(const std::vector<std::string>& args);

}  // namespace snowy::cli
