#pragma once
// The device's services, handed to the World and reached by components through services().
// Each points at one implementation: real ones on a device, in-memory ones in tests.
// The Services value does not own them; whoever builds the device does.

#include "platform/services/browser.h"
#include "platform/services/clock.h"
#include "platform/services/config.h"
#include "platform/services/http_client.h"
#include "platform/services/log.h"
#include "platform/services/paths.h"
#include "platform/services/random.h"
#include "platform/services/settings_store.h"

namespace snowy {

struct Services {
  Log* log = nullptr;
  SettingsStore* settings = nullptr;
  HttpClient* http = nullptr;
  Clock* clock = nullptr;
  Random* random = nullptr;
  Browser* browser = nullptr;
  DevicePaths paths;
  AppConfig config;
};

}  // namespace snowy
