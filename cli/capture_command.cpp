/*
 * Turns the arguments after "capture" into options, passes them to sim::capture_photo and maps the
 * kind of result to an exit code. Argument errors return through fail before the capture starts.
 * Success is reported on standard output, failures on standard error.
 */
#include "cli/capture_command.h"

#include <iostream>

#include "sim/device/photo_capture.h"

namespace snowy::cli {

const char* const kCaptureUsage =
    "  snowy capture PHOTO --out FILE.png [--sheet NAME] [--assets DIR]\n"
    "      Finds the printed sheet NAME (default: train) in a photo (PNG or JPEG) and writes\n"
    "      its colouring area, rectified, as the app captures it. Exit code 0: written;\n"
    "      1: no whole sheet in the photo; 2: bad arguments, or a file that cannot be read\n"
    "      or written.\n";

namespace {

int fail(int code, const std::string& why) {
  std::cerr << "snowy capture: " << why << "\n";
  return code;
}

}  // namespace

int capture_command(const std::vector<std::string>& args) {
  sim::PhotoCaptureOptions options;
  options.assets_dir = SNOWY_SOURCE_DIR "/assets";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The caller has already matched the name, so nullptr here means that no argument follows. `a`
    // stays bound to the option while i moves on to its value, which is taken as it stands: "--out
    // --sheet" sets out to "--sheet".
    auto value = [&](const char* name) -> const std::string* {
      if (a != name) return nullptr;
      if (i + 1 >= args.size()) return nullptr;
      return &args[++i];
    };
    if (a == "--out" || a == "--sheet" || a == "--assets") {
      const std::string* v = value(a.c_str());
      if (!v) return fail(2, a + " needs a value");
      (a == "--out" ? options.out : a == "--sheet" ? options.sheet : options.assets_dir) = *v;
    } else if (a.rfind("--", 0) == 0) {
      return fail(2, "unknown option " + a);
    } else if (options.photo.empty()) {
      options.photo = a;
    } else {
      // A single-dash argument such as "-x" also counts as a photo.
      return fail(2, "capture takes one photo; got " + options.photo + " and " + a);
    }
  }
  if (options.photo.empty()) return fail(2, "capture needs a photo");
  if (options.out.empty()) return fail(2, "capture needs --out FILE.png");
  const sim::PhotoCaptureResult result = sim::capture_photo(options);
  switch (result.kind) {
    case sim::PhotoCaptureResult::captured:
      std::cout << result.message << "\n";
      return 0;
    case sim::PhotoCaptureResult::no_sheet:
      return fail(1, result.message);
    // Every kind other than captured and no_sheet ends as code 2.
    default:
      return fail(2, result.message);
  }
}

}  // namespace snowy::cli
