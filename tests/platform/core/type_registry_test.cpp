/*
 * Registers a component type in the process-wide registry, then looks it up by name, searches a
 * World for it and reads its property. Each test calls register_holder() first, because lookups go
 * through TypeRegistry::global(), which is shared by the tests and outlives their Worlds. The
 * searches use objects that differ in active state and component type, and the property reads
 * cover both a match and the empty results.
 */
#include "platform/core/type_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/world.h"

namespace snowy {
namespace {

struct Holder : Component {
  // Used for type_name() and for registration alike, so the name a component reports matches its
  // registry entry.
  static constexpr const char* kName = "snowy::test::Holder";
  std::string_view type_name() const override { return kName; }
  // Each Holder allocates its own int, so comparing pointers tells one object's value from
  // another's.
  std::shared_ptr<int> value = std::make_shared<int>(7);
};
// Inherits type_name() as well, so it reports Holder's name without an entry of its own.
struct DerivedHolder : Holder {};
struct Unregistered : Component {};

void register_holder() {
  TypeRegistry::global()
      .add<Holder>(Holder::kName)
      .with_property<Holder>("value", [](const Holder& h) { return h.value; });
}

TEST(TypeRegistry, FindsComponentsOfARegisteredTypeByItsFullName) {
  register_holder();
  World world;
  world.create("plain").add<Unregistered>();
  GameObject& inactive = world.create("inactive");
  inactive.add<Holder>();
  inactive.set_active(false);
  GameObject& second = world.create("second");
  DerivedHolder& derived = second.add<DerivedHolder>();

  const ComponentType* type = TypeRegistry::global().find("snowy::test::Holder");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->full_name(), "snowy::test::Holder");
  // Only active objects are searched; a derived type counts as the type.
  EXPECT_EQ(type->find_first(world), &derived);
  EXPECT_EQ(type->find_all(world).size(), 1u);
  EXPECT_EQ(type->get(second), &derived);
  EXPECT_EQ(type->get(*world.find("plain")), nullptr);
  EXPECT_EQ(find_component_by_type_name(world, "snowy::test::Holder"), &derived);
  // Exact names only.
  EXPECT_EQ(TypeRegistry::global().find("Holder"), nullptr);
  EXPECT_EQ(find_component_by_type_name(world, "snowy::test::holder"), nullptr);
}

TEST(TypeRegistry, ReadsPropertiesByNameAndTellsWhatIsMissing) {
  register_holder();
  register_holder();  // idempotent
  World world;
  Holder& holder = world.create("h").add<Holder>();
  Unregistered& other = world.create("o").add<Unregistered>();

  EXPECT_EQ(property_as<std::shared_ptr<int>>(holder, "value"), holder.value);
  // Missing property, a property of another type, an unregistered component: empty values.
  EXPECT_FALSE(read_property(holder, "material").has_value());
  // The stored value is a shared_ptr<int>; asking for a different pointer type gives null, not a
  // reinterpreted pointer.
  EXPECT_EQ(property_as<std::shared_ptr<double>>(holder, "value"), nullptr);
  EXPECT_FALSE(read_property(other, "value").has_value());
  const ComponentType* type = TypeRegistry::global().find(Holder::kName);
  EXPECT_TRUE(type->has_property("value"));
  // The getter needs a Holder, so a component of another type has to give an empty value.
  EXPECT_FALSE(type->property(other, "value").has_value());
}

}  // namespace
}  // namespace snowy
