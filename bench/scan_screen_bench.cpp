// One frame of the scan-and-submit screen on a simulated device whose settings store is a real
// SQLite file, with an entry number of 10 bytes or of 10 MB stored under "上传状态". The screen
// asks every frame whether the number is stored; the answer must not cost the number's size.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/state/settings_keys.h"
#include "sim/device/device.h"

namespace {

void BM_ScanScreenFrameWithStoredNumber(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "snowy-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  {
    snowy::sim::DeviceOptions options;
    options.root = pattern;
    options.assets_source = SNOWY_SOURCE_DIR "/assets";
    options.server_base_url = "https://127.0.0.1:9";  // nothing is asked of the server here
    snowy::sim::Device device(options);
    if (std::string e = device.open(); !e.empty()) {
      state.SkipWithError(e.c_str());
      return;
    }
    std::string number(static_cast<std::size_t>(state.range(0)), '7');
    if (!device.settings().set(kUploadStateKey, number)) {
      state.SkipWithError("the number could not be stored");
      return;
    }
    device.launch();
    device.frame(2);
    device.load(3);
    device.frame(2);
    for (auto _ : state) device.frame();
  }
  std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_ScanScreenFrameWithStoredNumber)
    ->Arg(10)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
