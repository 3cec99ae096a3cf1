#pragma once

#include <string>

namespace snowy::sim {

// The output folder of one simulator run (a scenario or the demo): the device's folders (data/,
// cache/, pictures/), the stub's requests/ and the screenshots live in it.
//
// A requested folder is made when missing. An existing one is used only when it is empty or
// carries the marker file of an earlier run; then the folders that a run fills are emptied first,
// so every run starts on a fresh device, and nothing else in it is touched. Without a requested
// folder a temporary one is made, and removed with everything in it when the value goes.
class OutputFolder {
 public:
  OutputFolder() = default;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  // "" when the folder is ready, else the reason (naming the folder).
  std::string prepare(const std::string& requested);

  // The absolute path, without a trailing slash; "" before a successful prepare().
  const std::string& path() const { return path_; }
  bool temporary() const { return temporary_; }

 private:
  std::string path_;
  bool temporary_ = false;
};

}  // namespace snowy::sim
