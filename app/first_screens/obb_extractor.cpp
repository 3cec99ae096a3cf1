/*
 * Copies the dataset files one after another from the streaming assets to the data folder. The
 * copy and the presence check share one file list and one folder constant, so they agree on what
 * counts as installed. A failure at any step ends the task and leaves the files already copied in
 * place.
 */
#include "app/first_screens/obb_extractor.h"

#include <filesystem>

#include "platform/ar/device_dataset.h"
#include "platform/core/fields.h"
#include "platform/services/file_request.h"
#include "platform/services/services.h"

namespace {

const std::string kSecondDataset = std::string(snowy::ar::kCameraSdkName) + "Samples";

std::string folder_of(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

const std::array<std::string, 4>& ObbExtractor::dataset_files() {
  static const std::array<std::string, 4> files = {
      "KolorKid.dat", "KolorKid.xml", kSecondDataset + ".dat", kSecondDataset + ".xml"};
  return files;
}

bool ObbExtractor::datasets_in_place(const snowy::Services& services) {
  // Only existence is tested, not content; one missing name is enough for false.
  for (const std::string& name : dataset_files())
    if (!services.files->exists(services.paths.data + snowy::ar::kDatasetFolder + name))
      return false;
  return true;
}

snowy::Task ObbExtractor::GetDatasets() {
  snowy::Services& s = snowy::services(world());
  // A copy killed mid-write leaves its temporary file beside the dataset; nothing else would
  // ever remove it.
  const std::string folder = s.paths.data + snowy::ar::kDatasetFolder;
  for (const std::string& path : snowy::remove_orphan_temporaries(folder))
    s.log->info("ObbExtractor: removed the unfinished copy " + path);
  for (const std::string& name : dataset_files()) {
    const std::string source = s.paths.streaming_assets + snowy::ar::kDatasetFolder + name;
    const std::string destination = s.paths.data + snowy::ar::kDatasetFolder + name;
    if (!s.files->is_directory(folder_of(destination)) &&
        !s.files->create_directories(folder_of(destination))) {
      s.log->error(folder_of(destination) + ": cannot create the folder");
      co_return;
    }
    s.log->info("WWW: " + source);
    std::error_code ec;
    // A file URL needs an absolute path, hence the conversion before the prefix.
    const std::string url = "file://" + std::filesystem::absolute(source, ec).string();
    snowy::FileReply reply = co_await snowy::file_request(url, *s.files);
    if (!reply.ok()) {
      // Counts failed reads only; folder and write failures are logged and leave it alone. The
      // return follows at once, so one run adds at most 1.
      ++i;
      co_return;
    }
    // Atomic: a reader (or a crash) never finds half a file under the final name.
    if (std::string e = s.files->write_all(destination, reply.bytes); !e.empty()) {
      s.log->error(e);
      co_return;
    }
    // Hands the frame back after each file, so the copies do not all run within a single frame.
    co_await snowy::end_of_frame();
  }
}

void ObbExtractor::declare_fields(snowy::Fields& fields) { fields.add("i", i); }
