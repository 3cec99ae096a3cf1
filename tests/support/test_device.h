#pragma once
// The simulated device most tests open: its folders under a test's temporary folder, the app's
// packaged assets from the source tree, and the test's network.

#include <string>

#include "platform/services/http_client.h"
#include "sim/device/device.h"

namespace snowy::testing {

// `http` may be null: the device then uses the real network.
inline sim::DeviceOptions device_options(const std::string& root, HttpClient* http = nullptr) {
  sim::DeviceOptions options;
  options.root = root;
  options.assets_source = SNOWY_SOURCE_DIR "/assets";
  options.http = http;
  return options;
}

}  // namespace snowy::testing
