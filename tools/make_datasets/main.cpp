// Writes the AR camera SDK's device datasets into the app's assets:
//   ASSETS/SnowyCam/KolorKid.xml, .dat          the printable train sheet (assets/sheets/train)
//   ASSETS/SnowyCam/SnowyCamSamples.xml, .dat   the SDK's sample target, a dense pattern
// Usage: make_datasets ASSETS

#include <cstdio>
#include <string>

#include "platform/ar/device_dataset.h"
#include "platform/ar/sheet_description.h"
#include "platform/services/files.h"

namespace {

// A picture with dense, non-repeating detail, as a tracker likes it.
snowy::Image sample_pattern() {
  snowy::Image image(256, 256, {255, 255, 255, 255});
  // The fixed starting state gives the same pattern on each run.
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short cycles, so the bottom eight are dropped;
    // the 24 left supply one byte for each of the three colour channels.
    return state >> 8;
  };
  for (int by = 0; by < 32; ++by)
    for (int bx = 0; bx < 32; ++bx) {
      const uint32_t v = next();
      const snowy::Rgba c{static_cast<uint8_t>(v & 0xff), static_cast<uint8_t>((v >> 8) & 0xff),
                          static_cast<uint8_t>((v >> 16) & 0xff), 255};
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) image.set(bx * 8 + x, by * 8 + y, c);
    }
  return image;
}

// Returns 0 or 1. The folder is joined to the name as it stands, so it has to end in a slash.
int write(const std::string& folder, const std::string& name,
          const std::vector<snowy::ar::DatasetTarget>& targets) {
  const snowy::ar::EncodedDataset dataset = snowy::ar::encode_dataset(name, targets);
  // Both files are written while this list is being built, before the first result is looked at,
  // so a failed .xml does not keep the .dat from being tried. An empty string means success.
  for (const std::string& e : {snowy::write_text(folder + name + ".xml", dataset.xml),
                               snowy::write_all(folder + name + ".dat", dataset.dat)})
    if (!e.empty()) {
      std::fprintf(stderr, "make_datasets: %s\n", e.c_str());
      return 1;
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_datasets ASSETS\n");
    return 2;
  }
  const std::string assets = argv[1];
  const snowy::ar::LoadedSheet sheet = snowy::ar::load_sheet(assets + "/sheets/train.json");
  // This check has to come before the sheet's picture is dereferenced below.
  if (!sheet.ok()) {
    std::fprintf(stderr, "make_datasets: %s\n", sheet.error.c_str());
    return 1;
  }
  const std::string folder = assets + snowy::ar::kDatasetFolder;
  if (!snowy::create_directories(folder)) {
    std::fprintf(stderr, "make_datasets: %s: cannot create the folder\n", folder.c_str());
    return 1;
  }
  int code = write(folder, "KolorKid",
                   {{sheet.description.name, sheet.description.width_m,
                     sheet.reference.picture->read_pixels()}});
  // The second dataset is tried even when the first failed, and the exit code stays 1 if either
  // did.
  code |= write(folder, std::string(snowy::ar::kCameraSdkName) + "Samples",
                {{"snowycam_sample", 0.1f, sample_pattern()}});
  return code;
}
