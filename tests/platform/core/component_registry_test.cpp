/*
 * Checks that component classes can be registered under a name and then worked with by that name:
 * looked up, matched to a component by its exact type, and added to an object. The first test
 * fills a registry of its own and the second uses the one held by its World. The small components
 * below supply the awkward cases: a shared name, a derived type and a constructor that needs an
 * argument.
 */
#include "platform/core/component_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/fields.h"
#include "platform/core/world.h"

namespace snowy {
namespace {

struct Holder : Component {
  static constexpr std::string_view kClassName = "Holder";
  int value = 7;
  void declare_fields(Fields& fields) override { fields.add("value", value); }
};
// Inherits kClassName from Holder, so only its C++ type tells the two apart.
struct DerivedHolder : Holder {};
struct SameName : Component {
  static constexpr std::string_view kClassName = "Holder";
};
struct NeedsArgument : Component {
  static constexpr std::string_view kClassName = "NeedsArgument";
  explicit NeedsArgument(int) {}
};

TEST(ComponentRegistry, KnowsEachClassOnceByItsNameAndExactType) {
  ComponentRegistry classes;
  classes.add<Holder>();
  classes.add<Holder>();  // again: nothing changes
  classes.add<NeedsArgument>();
  ASSERT_EQ(classes.classes().size(), 2u);
  EXPECT_THROW(classes.add<SameName>(), std::logic_error);
  ASSERT_EQ(classes.classes().size(), 2u);

  const ComponentClass* holder = classes.find("Holder");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->name, "Holder");
  EXPECT_EQ(classes.find("holder"), nullptr);
  // Registered and listed, but its constructor wants an int, so it cannot be made from a name and
  // add_to stays null.
  EXPECT_EQ(classes.find("NeedsArgument")->add_to, nullptr);

  World world;
  GameObject& object = world.create("o");
  EXPECT_EQ(classes.class_of(object.add<Holder>()), holder);
  // A derived class answers to its own registration only.
  EXPECT_EQ(classes.class_of(object.add<DerivedHolder>()), nullptr);
}

TEST(ComponentRegistry, MakesComponentsOfAClassByName) {
  World world;
  world.component_classes().add<Holder>();
  GameObject& object = world.create("o");
  Component& made = world.component_classes().find("Holder")->add_to(object);
  EXPECT_EQ(object.get<Holder>(), &made);
  EXPECT_EQ(find_component(object, "Holder"), &made);
  EXPECT_EQ(fields_of(made).get("value"), "7");
  EXPECT_EQ(find_object(world, "@Holder"), &object);
}

}  // namespace
}  // namespace snowy
