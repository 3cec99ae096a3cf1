#pragma once
// ObbExtractor: copies the AR camera SDK's device datasets from the app's streaming assets (which
// may lie inside the app package) into the persistent-data folder, where the SDK opens them as
// ordinary files. It runs once per start of its scene and copies every file again each time; the
// first file that cannot be read stops the copy.

#include <array>
#include <cstdint>
#include <string>

#include "platform/core/component.h"
#include "platform/core/task.h"

namespace snowy {
struct Services;
}

class ObbExtractor : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "ObbExtractor";
  int32_t i = 0;  // failed reads

  // The files in copy order: each dataset's DAT, then its XML.
  static const std::array<std::string, 4>& dataset_files();
  // True when every dataset file is in the persistent-data folder of the services' files.
  static bool datasets_in_place(const snowy::Services& services);

  // When the scene starts: GetDatasets.
  void start() override { start_task(GetDatasets()); }
  void declare_fields(snowy::Fields& fields) override;

  snowy::Task GetDatasets();
};
