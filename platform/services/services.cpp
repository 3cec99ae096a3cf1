/*
 * Ties a device's services to a World by storing a pointer in one of its systems. Lookup returns
 * that pointer, and the throwing form builds on the one that may return null.
 */
#include "platform/services/services.h"

#include <stdexcept>

#include "platform/core/world.h"

namespace snowy {
namespace {

// The World system that carries the device's services.
struct InstalledServices {
  explicit InstalledServices(Services* s) : services(s) {}
  Services* services;
};

}  // namespace

void install_services(World& world, Services& services) {
  // Set again after the call, so the system add_system returns points at this value.
  world.add_system<InstalledServices>(&services).services = &services;
}

Services* find_services(const World& world) {
  const InstalledServices* installed = world.system<InstalledServices>();
  return installed ? installed->services : nullptr;
}

Services& services(const World& world) {
  Services* s = find_services(world);
  if (!s) throw std::logic_error("the World has no services installed");
  return *s;
}

}  // namespace snowy
