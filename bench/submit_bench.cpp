// The entry upload: building the multipart body around a 1 MB photo. Besides the time, the
// benchmark counts how often the photo's bytes are copied after they are read from the file:
// every copy of them needs a buffer at least as large as the photo, so each allocation of that
// size beyond the body's own one buffer is a copy.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "app/scan_submit/upload_pictures.h"
#include "platform/services/files.h"

namespace {

constexpr std::size_t kPhotoBytes = std::size_t{1} << 20;
std::atomic<bool> counting{false};
std::atomic<std::size_t> large_allocations{0};

}  // namespace

// The binary's counting allocation functions (allocation_counter.cpp) report every size here.
const bool large_allocation_hook =
    (bench::set_allocation_hook([](std::size_t size) {
       if (counting.load(std::memory_order_relaxed) && size >= kPhotoBytes)
         large_allocations.fetch_add(1, std::memory_order_relaxed);
     }),
     true);

namespace {

void BM_BuildUploadBodyOneMegabytePhoto(benchmark::State& state) {
  std::string folder = std::filesystem::temp_directory_path() / "snowy-bench-upload";
  std::filesystem::create_directories(folder);
  std::string photo = folder + "/0123456789abcdef0123456789abcdef.png";
  std::vector<uint8_t> bytes(kPhotoBytes);
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = i < 8 ? signature[i] : static_cast<uint8_t>(i * 2654435761u >> 13);
  if (!snowy::write_all(photo, bytes).empty()) {
    state.SkipWithError("the photo could not be written");
    return;
  }
  EntryFormValues values{"雪花号", "用雪花和星星装饰的列车", "王小明", "雪山小学", "8岁"};
  const std::string boundary(40, 'B');

  std::size_t copies = 0, body_bytes = 0;
  for (auto _ : state) {
    large_allocations = 0;
    counting = true;
    UploadRequest upload =
        build_upload_request("https://entries.example", values, "first.png", photo, boundary);
    // The request as the HTTP client takes it: moved, not copied.
    snowy::HttpRequest sent = std::move(upload.request);
    counting = false;
    if (!upload.ok()) {
      state.SkipWithError(upload.error.c_str());
      break;
    }
    copies = large_allocations > 0 ? large_allocations - 1 : 0;  // the body buffer is the read
    body_bytes = sent.body.size();
    benchmark::DoNotOptimize(sent.body.data());
  }
  state.counters["photo_copies"] = static_cast<double>(copies);
  state.counters["body_bytes"] = static_cast<double>(body_bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPhotoBytes));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BuildUploadBodyOneMegabytePhoto)->Unit(benchmark::kMicrosecond);

}  // namespace
