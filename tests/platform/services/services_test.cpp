#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/world.h"

namespace snowy {
namespace {

TEST(WorldServices, AreWhatTheDeviceInstalledAndNothingBefore) {
  World world;
  EXPECT_EQ(find_services(world), nullptr);
  EXPECT_THROW(services(world), std::logic_error);
  Services first, second;
  install_services(world, first);
  EXPECT_EQ(&services(world), &first);
  install_services(world, second);  // a device that rebuilds its services points the World anew
  EXPECT_EQ(find_services(world), &second);
}

}  // namespace
}  // namespace snowy
