// The app spine: frames of the home scene, and the split of a large lookup reply.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "protocol/entry_lookup.h"
#include "sim/device/device.h"

namespace {

void BM_HomeSceneFrames(benchmark::State& state) {
  std::string root = std::filesystem::temp_directory_path() / "snowy-bench-home";
  std::filesystem::remove_all(root);
  snowy::sim::DeviceOptions options;
  options.root = root;
  options.assets_source = SNOWY_SOURCE_DIR "/assets";
  snowy::sim::Device device(options);
  if (!device.open().empty()) {
    state.SkipWithError("device storage could not be opened");
    return;
  }
  device.launch();
  device.frame(2);  // launch scene, then the home screen
  for (auto _ : state) device.frame(1000);
  state.SetItemsProcessed(state.iterations() * 1000);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_HomeSceneFrames)->Unit(benchmark::kMillisecond);

void BM_SplitOneMegabyteReply(benchmark::State& state) {
  // Fields of 15 characters and a comma: 65536 fields in 1 MiB.
  std::string reply;
  while (reply.size() < (1u << 20)) reply += "field-123456789,";
  for (auto _ : state) benchmark::DoNotOptimize(snowy::protocol::split_reply(reply));
  state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_SplitOneMegabyteReply)->Unit(benchmark::kMicrosecond);

}  // namespace
