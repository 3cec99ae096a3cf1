/*
 * Checks the text view of components. A component's declare_fields ties names to its members, and
 * the Fields got from fields_of or fields_of_class then reads and writes the live component
 * through them. A set returns an empty string when it worked and a message when it did not, so the
 * tests compare with "" for success. The rest covers what this view relies on: finding objects and
 * components by name, comparing values given as text, and the fields of an object's transform.
 */
#include "platform/core/fields.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/transform_fields.h"
#include "platform/core/world.h"

namespace snowy {
namespace {

// An engine thing scene data cannot name, held by pointer.
struct Paint {
  // Gives the text that a field holding this pointer shows; a null pointer reads as "none"
  // instead.
  std::string name() const { return "red"; }
};

namespace garage {
struct Engine : Component {
  static constexpr std::string_view kClassName = "Engine";
  bool IsRotation = false;
  int 圈数 = 0;
  unsigned mask = 0;
  float speed = 1.5f;
  double ratio = 0.25;
  std::string label = "x";
  Vec3 StartScale{1, 1, 1};
  Ref<GameObject> target;
  Ref<Engine> partner;
  std::vector<Ref<GameObject>> stops;
  std::vector<Ref<Engine>> coupled;
  std::shared_ptr<Paint> paint;
  // Counts the hook's calls, so that a write to "enabled" can be seen to run it and not just flip
  // a flag.
  int on_enable_calls = 0;

  void on_enable() override { ++on_enable_calls; }
  void declare_fields(Fields& f) override {
    f.add("IsRotation", IsRotation);
    f.add("圈数", 圈数);
    f.add("mask", mask);
    f.add("speed", speed);
    f.add("ratio", ratio);
    f.add("label", label);
    f.add("StartScale", StartScale);
    f.add("target", target);
    f.add("partner", partner);
    f.add("stops", stops);
    f.add("coupled", coupled);
    f.add("paint", paint);
    // Computed from the member at each read. The lambda captures this, so the Fields must not be
    // read once the component is gone.
    f.add("twice", [this] { return std::to_string(圈数 * 2); });  // read-only
  }
};
}  // namespace garage

struct 图片动态获取更新 : Component {
  static constexpr std::string_view kClassName = "图片动态获取更新";
};

namespace deep {
struct Named : Component {
  static constexpr std::string_view kClassName = "Named";
};
}  // namespace deep
using deep::Named;

// Registered with no World: it answers to no name.
struct Unnamed : Component {};

struct FieldsTest : ::testing::Test {
  World world;
  // The bool only carries the lambda. Members are initialised in the order they are declared, so
  // this runs once world exists and before engine is added; keep it between the two.
  bool registered = [this] {
    world.component_classes().add<garage::Engine>();
    world.component_classes().add<图片动态获取更新>();
    world.component_classes().add<Named>();
    return true;
  }();
  GameObject& car = world.create("car");
  // Both references point at things the world owns, so they are good only as long as world lives.
  garage::Engine& engine = car.add<garage::Engine>();
};

TEST_F(FieldsTest, MembersReadAndWriteAsText) {
  struct Case {
    const char* field;
    const char* before;
    const char* text;
    const char* after;
  };
  // Text comes back in a normal form, not as typed: "1e3" reads as 1000, and a vector split by two
  // spaces and a tab reads with single spaces. The mask value is the largest a 32-bit unsigned
  // holds.
  const Case cases[] = {
      {"IsRotation", "false", "true", "true"},
      {"圈数", "0", "-3", "-3"},
      {"mask", "0", "4294967295", "4294967295"},
      {"speed", "1.5", "0.1", "0.1"},
      {"ratio", "0.25", "1e3", "1000"},
      {"label", "x", "two words", "two words"},
      {"StartScale", "1 1 1", "0  1.5\t-2", "0 1.5 -2"},
      {"enabled", "true", "false", "false"},
  };
  Fields fields = fields_of(engine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(fields.get(c.field), c.before);
    EXPECT_EQ(fields.set(c.field, c.text), "");
    EXPECT_EQ(fields.get(c.field), c.after);
  }
}

TEST_F(FieldsTest, TextThatDoesNotFitLeavesTheValueAndSaysWhy) {
  // Near misses: booleans take only the lower-case words, 99999999999 is beyond a 32-bit int, "-1"
  // must not wrap round to a huge mask, and a vector needs exactly three numbers.
  const std::pair<const char*, const char*> cases[] = {
      {"IsRotation", "1"},     {"IsRotation", "True"}, {"圈数", "1.5"},
      {"圈数", "99999999999"}, {"mask", "-1"},         {"speed", "nan"},
      {"speed", "fast"},       {"StartScale", "1 2"},  {"StartScale", "1 2 3 4"},
      {"target", "nobody"},    {"enabled", "yes"},
  };
  Fields fields = fields_of(engine);
  for (const auto& [field, text] : cases) {
    SCOPED_TRACE(std::string(field) + " = " + text);
    // A copy taken before the attempt, to prove that a refused text left nothing half written.
    std::string before = *fields.get(field);
    EXPECT_NE(fields.set(field, text), "");
    EXPECT_EQ(fields.get(field), before);
  }
  EXPECT_EQ(fields.set("twice", "4"), "the field \"twice\" is read-only");
  EXPECT_EQ(fields.set("missing", "4"), "no field \"missing\"");
  EXPECT_EQ(fields.get("missing"), std::nullopt);
}

TEST_F(FieldsTest, EnabledGoesThroughTheLifecycle) {
  Fields fields = fields_of(engine);
  // Adding the component already enabled it once, so one trip off and on makes two.
  ASSERT_EQ(engine.on_enable_calls, 1);
  fields.set("enabled", "false");
  fields.set("enabled", "true");
  EXPECT_EQ(engine.on_enable_calls, 2);
}

TEST_F(FieldsTest, ReferencesAreObjectNamesOrNone) {
  GameObject& other = world.create("other");
  garage::Engine& second = other.add<garage::Engine>();
  Fields fields = fields_of(engine);
  EXPECT_EQ(fields.get("target"), "none");
  EXPECT_EQ(fields.set("target", "other"), "");
  EXPECT_EQ(engine.target.get(), &other);
  EXPECT_EQ(fields.set("partner", "other"), "");
  EXPECT_EQ(engine.partner.get(), &second);
  EXPECT_EQ(fields.get("partner"), "other");
  EXPECT_NE(fields.set("partner", "@Named"), "");  // no object carries one

  // Nobody clears the two references: target held the object itself and partner a component on it,
  // and after the step both read as none.
  world.destroy(other);
  world.step(0.1);
  EXPECT_EQ(fields.get("target"), "none");
  EXPECT_EQ(fields.get("partner"), "none");
  EXPECT_EQ(fields.set("target", "car"), "");
  EXPECT_EQ(fields.set("target", "none"), "");
  EXPECT_FALSE(engine.target);
}

TEST_F(FieldsTest, ListsHoldObjectNamesAndEngineThingsAreReadOnly) {
  GameObject& a = world.create("stop a");
  world.create("b").add<garage::Engine>();
  Fields fields = fields_of(engine);
  EXPECT_EQ(fields.get("stops"), "");
  // Names are split at the commas only, so the space inside "stop a" belongs to the name and the
  // list has three entries.
  EXPECT_EQ(fields.set("stops", "stop a, b, car"), "");
  EXPECT_EQ(fields.get("stops"), "stop a, b, car");
  EXPECT_EQ(fields.set("coupled", "b, car"), "");
  EXPECT_EQ(fields.get("coupled"), "b, car");
  // A list with a missing object, or an object without the component, changes nothing.
  EXPECT_NE(fields.set("coupled", "b, stop a"), "");
  EXPECT_NE(fields.set("stops", "b, nowhere"), "");
  EXPECT_EQ(fields.get("coupled"), "b, car");
  EXPECT_EQ(fields.set("stops", ""), "");
  EXPECT_TRUE(engine.stops.empty());

  // Set on the member directly. Once its object is gone the entry still holds its place and reads
  // "none", unlike an empty list, which reads "".
  engine.stops = {Ref<GameObject>(a)};
  world.destroy(a);
  world.step(0.1);
  EXPECT_EQ(fields.get("stops"), "none");

  EXPECT_EQ(fields.get("paint"), "none");
  engine.paint = std::make_shared<Paint>();
  EXPECT_EQ(fields.get("paint"), "red");
  EXPECT_EQ(fields.set("paint", "blue"), "the field \"paint\" is read-only");
}

TEST_F(FieldsTest, ClassesAnswerToTheNamesTheyAreRegisteredUnder) {
  GameObject& hidden = world.create("hidden");
  hidden.add<Named>();
  EXPECT_EQ(component_class_name(engine), "Engine");
  EXPECT_EQ(component_class_name(car.add<图片动态获取更新>()), "图片动态获取更新");
  EXPECT_EQ(component_class_name(*hidden.get<Named>()), "Named");
  // The whole registered name has to match: neither a C++ qualified name nor the beginning of a
  // name will do.
  EXPECT_FALSE(component_is(*hidden.get<Named>(), "snowy::test::deep::Named"));
  EXPECT_FALSE(component_is(engine, "Engin"));
  Unnamed& unnamed = car.add<Unnamed>();
  EXPECT_EQ(component_class_name(unnamed), "");
  // An unregistered class has the empty name, yet asking for the empty name must not match it.
  EXPECT_FALSE(component_is(unnamed, ""));
  EXPECT_FALSE(component_is(unnamed, "Unnamed"));
  EXPECT_EQ(find_component(car, "Unnamed"), nullptr);

  // The inactive object was created first, so taking the first match in creation order would give
  // hidden, not shown.
  hidden.set_active(false);
  GameObject& shown = world.create("shown");
  shown.add<Named>();
  // Active objects first, then inactive ones; by name as well as by class.
  EXPECT_EQ(find_object(world, "@Named"), &shown);
  EXPECT_EQ(find_object(world, "hidden"), &hidden);
  EXPECT_EQ(find_object(world, "@Engine"), &car);
  EXPECT_EQ(find_object(world, "@Wheel"), nullptr);
  // The car carries an unregistered component by now, so a bare "@" must not be taken as a search
  // for the empty class name.
  EXPECT_EQ(find_object(world, "@"), nullptr);
  EXPECT_EQ(find_object(world, ""), nullptr);
}

TEST(FieldValueMatches, ComparesComponentByComponent) {
  struct Case {
    const char* actual;
    const char* expected;
    FieldKind kind;
    bool matches;
  };
  // The tolerance lies between 0.0004, which passes, and 0.002, which fails. A "*" accepts
  // whatever stands in its place, but the number of components must agree. Only degrees wrap by
  // full turns: 270 equals -90, and 359.9996 is 0.0004 away from 0.
  const Case cases[] = {
      {"1.0004", "1", FieldKind::plain, true},
      {"1.002", "1", FieldKind::plain, false},
      {"0 1.5 0", "0 1.5 0", FieldKind::plain, true},
      {"20 7 0", "20 * 0", FieldKind::plain, true},
      {"20 7 0.01", "20 * 0", FieldKind::plain, false},
      {"0 1", "0 1 0", FieldKind::plain, false},
      {"359.9996 0 0", "0 0 -360", FieldKind::degrees, true},
      {"270 0 0", "-90 0 0", FieldKind::degrees, true},
      {"270 0 0", "-90 0 0", FieldKind::plain, false},
      {"true", "true", FieldKind::plain, true},
      {"gradient", "flat", FieldKind::plain, false},
      {"", "", FieldKind::plain, true},
      {"a  b", "a  b", FieldKind::plain, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.actual) + " vs " + c.expected);
    EXPECT_EQ(field_value_matches(c.actual, c.expected, c.kind), c.matches);
  }
}

TEST_F(FieldsTest, TransformFieldsKeepTheWorldPoseWhenReparented) {
  GameObject& rig = world.create("rig");
  // The rig is both moved and turned, so a reparenting that kept the local pose would show up in
  // position and in rotation.
  rig.local_position = {10, 0, 0};
  rig.set_local_euler_angles({0, 90, 0});
  car.local_position = {1, 2, 3};

  std::optional<Fields> fields = fields_of_class(car, "Transform");
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->get("parent"), "none");
  EXPECT_EQ(fields->set("parent", "rig"), "");
  EXPECT_EQ(car.parent(), &rig);
  EXPECT_TRUE(field_value_matches(*fields->get("position"), "1 2 3"));
  EXPECT_TRUE(field_value_matches(*fields->get("rotation"), "0 0 0", FieldKind::degrees));
  // The car keeps a world rotation of zero under a parent turned by 90 about y, so its local turn
  // has to be -90.
  EXPECT_TRUE(field_value_matches(*fields->get("localRotation"), "0 -90 0", FieldKind::degrees));
  EXPECT_EQ(fields->find("localRotation")->kind, FieldKind::degrees);

  // The new place is (0, 0, 5) away from the rig in the world. The rig's quarter turn about y
  // points its local x along world -z, so that offset is -5 along local x.
  EXPECT_EQ(fields->set("position", "10 0 5"), "");
  EXPECT_TRUE(field_value_matches(*fields->get("localPosition"), "-5 0 0"));
  EXPECT_EQ(fields->set("localScale", "2 2 2"), "");
  EXPECT_EQ(car.local_scale, (Vec3{2, 2, 2}));

  // A parent that would make a cycle is refused; the hierarchy stays.
  std::optional<Fields> rig_fields = fields_of_class(rig, "Transform");
  // The car is still the rig's child here, so either request would make the rig its own ancestor.
  EXPECT_NE(rig_fields->set("parent", "car"), "");
  EXPECT_NE(rig_fields->set("parent", "rig"), "");
  EXPECT_EQ(rig.parent(), nullptr);
  EXPECT_NE(fields->set("parent", "@Nothing"), "");
  EXPECT_EQ(fields->set("parent", "none"), "");
  EXPECT_EQ(car.parent(), nullptr);
  // Leaving the parent keeps the world position as well: the local -5 0 0 becomes 10 0 5 again.
  EXPECT_TRUE(field_value_matches(*fields->get("position"), "10 0 5"));
}

TEST_F(FieldsTest, FieldsOfAClassOnAnObject) {
  EXPECT_TRUE(fields_of_class(car, "Engine"));
  // Named is registered in this world, but the car carries none, so there are no fields to give.
  EXPECT_FALSE(fields_of_class(car, "Named"));
  // The built-in "enabled" comes first, then the fields in the order declare_fields adds them,
  // read-only ones included.
  EXPECT_EQ(
      fields_of_class(car, "Engine")->names(),
      "enabled IsRotation 圈数 mask speed ratio label StartScale target partner stops coupled "
      "paint twice");
}

}  // namespace
}  // namespace snowy
