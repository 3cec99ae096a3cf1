// make_features: computes the detector's features of a sheet and stores them with its dataset.
//
//   make_features SHEET_JSON
//
// writes NAME.features.yml.gz beside SHEET_JSON (see platform/ar/sheet_features.h). Run it again
// whenever the sheet's picture changes: the app computes stale features afresh at every start.

#include <cstdio>

#include "platform/ar/sheet_description.h"
#include "platform/ar/sheet_features.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_features SHEET_JSON\n");
    return 2;
  }
  const snowy::ar::LoadedSheet sheet = snowy::ar::load_sheet(argv[1]);
  if (!sheet.ok()) {
    std::fprintf(stderr, "make_features: %s\n", sheet.error.c_str());
    return 1;
  }
  std::string error;
  const auto features =
      snowy::ar::build_sheet_features(sheet.reference.name, sheet.reference.picture->read_pixels(),
                                      sheet.reference.colouring_area, error);
  if (!features ||
      !snowy::ar::save_sheet_features(*features, sheet.reference.features_path, error)) {
    std::fprintf(stderr, "make_features: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu keypoints, %zu track points\n", sheet.reference.features_path.c_str(),
              features->keypoints.size(), features->track_points.size());
  return 0;
}
