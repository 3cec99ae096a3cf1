// libFuzzer entry points for the readers of outside input. One binary per target: each is built
// with -DSNOWY_FUZZ_TARGET=<name>, and its entry point feeds the bytes to that reader. A fault
// shows as a sanitizer report, a crash, a hang or an allocation past libFuzzer's -rss_limit_mb.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if SNOWY_FUZZ_dataset || SNOWY_FUZZ_sheet || SNOWY_FUZZ_features || SNOWY_FUZZ_calibration
#include "platform/ar/captured_frame_source.h"
#include "platform/ar/device_dataset.h"
#include "platform/ar/sheet_description.h"
#include "platform/ar/sheet_features.h"
#include "platform/render/png.h"
#elif SNOWY_FUZZ_lookup
#include "app/state/entry_number_format.h"
#include "platform/services/text_decoding.h"
#include "protocol/entry_lookup.h"
#elif SNOWY_FUZZ_picture
#include "platform/render/picture.h"
#include "platform/render/png.h"
#elif SNOWY_FUZZ_multipart
#include "protocol/multipart_parse.h"
#elif SNOWY_FUZZ_package
#include "platform/ui/ui_package.h"
#elif SNOWY_FUZZ_scenario
#include "sim/scenario/scenario_parser.h"
#elif SNOWY_FUZZ_wav
#include "platform/media/audio_clip.h"
#endif

namespace {

std::string_view text_of(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits the input at its first NUL into two parts (a header and a body, a description and its
// data); without a NUL the first part is empty.
[[maybe_unused]] std::pair<std::string_view, std::string_view> split_two(std::string_view all) {
  auto nul = all.find('\0');
  if (nul == std::string_view::npos) return {{}, all};
  return {all.substr(0, nul), all.substr(nul + 1)};
}

[[maybe_unused]] std::string scratch_file(std::string_view contents, const char* suffix) {
  static std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("snowy_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  std::string path = dir + "/a" + suffix;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(contents.data(), 1, contents.size(), f);
  std::fclose(f);
  return path;
}

#if SNOWY_FUZZ_features
// The train sheet's picture at a quarter of its size: enough features, quick to model.
snowy::Image small_sheet_picture() {
  std::string error;
  auto sheet = snowy::ar::load_sheet(SNOWY_SOURCE_DIR "/assets/sheets/train.json");
  const snowy::Image full = sheet.reference.picture->read_pixels();
  snowy::Image small(full.width / 4, full.height / 4);
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x)
      std::memcpy(small.pixels.data() + (size_t(y) * small.width + x) * 4,
                  full.pixels.data() + (size_t(y * 4) * full.width + x * 4) * 4, 4);
  return small;
}

bool write_features_seed(const snowy::Image& picture) {
  const char* path = std::getenv("SNOWY_FUZZ_WRITE_SEED");
  if (!path) return false;
  std::string error;
  auto features = snowy::ar::build_sheet_features("train", picture,
                                                  {0, 0, picture.width, picture.height}, error);
  if (!features || !snowy::ar::save_sheet_features(*features, path, error))
    std::fprintf(stderr, "seed: %s\n", error.c_str());
  return true;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = text_of(data, size);
  std::span<const uint8_t> bytes(data, size);
#if SNOWY_FUZZ_dataset
  auto [xml, dat] = split_two(text);
  auto opened =
      snowy::ar::parse_dataset(std::string(xml), std::vector<uint8_t>(dat.begin(), dat.end()));
  (void)opened;
#elif SNOWY_FUZZ_sheet
  // Beside the description lies an 8 x 8 picture "a.png".
  static const bool picture_written = [] {
    const std::vector<uint8_t> png = snowy::encode_png(snowy::Image(8, 8));
    scratch_file(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), ".png");
    return true;
  }();
  (void)picture_written;
  std::string error;
  if (snowy::ar::parse_sheet_description(std::string(text), error))
    (void)snowy::ar::load_sheet(scratch_file(text, ".json"));
#elif SNOWY_FUZZ_features
  // The file must match the picture's fingerprint to be read past its head: a seed written with
  // SNOWY_FUZZ_WRITE_SEED=PATH matches this picture.
  static const snowy::Image picture = small_sheet_picture();
  static const bool seeded = write_features_seed(picture);
  (void)seeded;
  std::string error;
  (void)snowy::ar::load_sheet_features(scratch_file(text, ".features.yml"), picture, error);
#elif SNOWY_FUZZ_lookup
  auto fields = snowy::protocol::split_reply(text);
  (void)snowy::protocol::read_entry_layout(fields);
  (void)snowy::protocol::read_map_layout(fields);
  (void)snowy::protocol::is_no_entry_mark(text);
  (void)snowy::protocol::utf16_length(text);
  (void)snowy::protocol::lookup_url("https://x", text);
  (void)format_entry_number(text);
  (void)snowy::decode_to_utf8(split_two(text).second, split_two(text).first);
#elif SNOWY_FUZZ_picture
  (void)snowy::decode_picture(bytes);
  (void)snowy::decode_png(bytes);
#elif SNOWY_FUZZ_multipart
  auto [header, body] = split_two(text);
  (void)snowy::protocol::parse_multipart(header, body);
#elif SNOWY_FUZZ_package
  (void)snowy::parse_screen_package(text, "fuzz.json", "/nonexistent");
  (void)snowy::parse_color(text);
#elif SNOWY_FUZZ_scenario
  (void)snowy::sim::parse_scenario(text, "fuzz.scn", "/nonexistent");
  (void)snowy::sim::parse_scenario_int(text);
  (void)snowy::sim::parse_scenario_number(text);
#elif SNOWY_FUZZ_calibration
  std::string error;
  auto c = snowy::ar::load_camera_calibration(scratch_file(text, ".json"), error);
  if (c) (void)snowy::ar::intrinsics_for(640, 480, c, 60);
#elif SNOWY_FUZZ_wav
  (void)snowy::decode_wav(bytes, "fuzz");
#else
#error "set SNOWY_FUZZ_<target>"
#endif
  return 0;
}
