#pragma once
// The device's services. Each points at one implementation: real ones on a device, in-memory
// ones in tests. The Services value does not own them; whoever builds the device does.
//
// The device installs its Services into its World (install_services) before the first scene;
// components reach them with services(world()).

#include "platform/services/browser.h"
#include "platform/services/clock.h"
#include "platform/services/config.h"
#include "platform/services/file_system.h"
#include "platform/services/gallery.h"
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
  Gallery* gallery = nullptr;
  // Files and the persistent folders: the disk unless a test hands in another.
  FileSystem* files = &disk_file_system();
  DevicePaths paths;
  AppConfig config;
};

class World;

// Makes `services` the World's (a World system holding the pointer; the caller keeps the
// Services alive for the World's life). Installing again points the World at the new value.
void install_services(World& world, Services& services);
// The World's services; nullptr when none are installed.
Services* find_services(const World& world);
// The World's services. Requires: installed (throws std::logic_error otherwise, a broken program).
Services& services(const World& world);

}  // namespace snowy
