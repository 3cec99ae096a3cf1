// Fields of scene objects' components by name (platform/core/fields.h): `set` writes one as scene
// data, `expect field` checks one.
//
// A `set` whose object does not exist yet (before `start`, or for an object of a scene not loaded
// yet) waits: it applies when a scene that holds the object is built, after the scene's builder
// and before its objects wake, as the scene's own data would. A `set` that never found its
// object fails at the end of the run.

#include <list>

#include "platform/core/transform_fields.h"
#include "platform/core/world.h"
#include "sim/device/device.h"
#include "sim/scenario/scenario_args.h"
#include "sim/scenario/scenario_run.h"

namespace snowy::sim {
namespace {

using Args = ScenarioArgs;

// The fields every object's transform has, with whether the value is a vector.
struct TransformField {
  const char* name;
  bool vector;
};
constexpr TransformField kTransformFields[] = {
    {"position", true},      {"localPosition", true}, {"rotation", true},
    {"localRotation", true}, {"localScale", true},    {"parent", false},
};

std::string want_object(const ScenarioArg& a) {
  if (a.text.empty()) return "OBJECT must not be empty";
  if (a.text == "@") return "OBJECT must be a name or @CLASS, not \"@\"";
  return "";
}

// What the parser can tell about COMPONENT FIELD VALUE: the transform's fields are known up
// front; any other component's are known only once the scene exists.
std::string check_field_args(const Args& a, bool in_check) {
  std::string e =
      first_error({want_object(a[0]), want_name(a[1], "COMPONENT"), want_name(a[2], "FIELD")});
  if (!e.empty() || a[1].text != "Transform") return e;
  for (const TransformField& f : kTransformFields) {
    if (a[2].text != f.name) continue;
    if (!f.vector || a[3].text.find('{') != std::string::npos) return "";
    std::string value = a[3].text;
    if (in_check) {
      // `*` stands for any component in a check.
      for (std::size_t i = 0; i < value.size(); ++i)
        if (value[i] == '*' && (i == 0 || value[i - 1] == ' ') &&
            (i + 1 == value.size() || value[i + 1] == ' '))
          value[i] = '0';
    }
    if (!parse_field_vec3(value))
      return "VALUE of Transform " + a[2].text + " must be three numbers, not " + quote(a[3].text);
    return "";
  }
  std::string names;
  for (const TransformField& f : kTransformFields)
    names += std::string(names.empty() ? "" : ", ") + f.name;
  return "Transform has no field " + quote(a[2].text) + " (its fields: " + names + ")";
}

std::string component_names(GameObject& object) {
  std::string names = "Transform";
  for (Component* c : object.get_all<Component>()) names += ", " + component_class_name(*c);
  return names;
}

// "object \"NAME\"" or "object with a CLASS component", for messages.
std::string object_text(const std::string& written) {
  return written.size() > 1 && written[0] == '@'
             ? "object with a " + written.substr(1) + " component"
             : "object " + quote(written);
}

// The field named by a command's OBJECT COMPONENT FIELD, or why it is missing (a failed check).
struct FieldLookup {
  std::optional<Fields> fields;
  const Field* field = nullptr;
  std::string missing;
};

FieldLookup look_up(World& world, const std::string& object_name, const std::string& component,
                    const std::string& field) {
  FieldLookup out;
  GameObject* object = find_object(world, object_name);
  if (!object) {
    out.missing = "no " + object_text(object_name) + " in the scene";
    return out;
  }
  out.fields = fields_of_class(*object, component);
  if (!out.fields) {
    out.missing = quote(object->name()) + " has no component " + quote(component) +
                  " (its components: " + component_names(*object) + ")";
    return out;
  }
  out.field = out.fields->find(field);
  if (!out.field)
    out.missing = component + " of " + quote(object->name()) + " has no field " + quote(field) +
                  " (its fields: " + out.fields->names() + ")";
  return out;
}

// Writes the field; a missing object, component or field fails as a check, a value that does
// not fit is an error of the script.
Outcome apply_set(World& world, const std::string& object, const std::string& component,
                  const std::string& field, const std::string& value) {
  FieldLookup found = look_up(world, object, component, field);
  if (!found.field) return fail(found.missing);
  if (std::string why = found.fields->set(field, value); !why.empty())
    return error(component + " " + field + ": " + why);
  return done();
}

struct PendingSet {
  const ScenarioCommand* command;
  std::string object, component, field, value;
};

// The `set`s still waiting for their object, and the hook into each launched World.
struct PendingSets {
  std::list<PendingSet> waiting;
  Connection scene_built;
  bool hooked = false;
};

// Applies the waiting sets whose object the scene just built holds, in script order.
void apply_waiting(ScenarioRun& run, World& world) {
  auto& waiting = run.state<PendingSets>().waiting;
  for (auto it = waiting.begin(); it != waiting.end();) {
    if (!find_object(world, it->object)) {
      ++it;
      continue;
    }
    Outcome o = apply_set(world, it->object, it->component, it->field, it->value);
    if (o.kind != Outcome::done) run.report_later(*it->command, std::move(o));
    it = waiting.erase(it);
  }
}

void hook(ScenarioRun& run) {
  PendingSets& pending = run.state<PendingSets>();
  if (pending.hooked) return;
  pending.hooked = true;
  auto connect = [&run](World& world) {
    run.state<PendingSets>().scene_built =
        world.scene_built.connect([&run, &world] { apply_waiting(run, world); });
  };
  auto earlier = std::move(run.device().on_launch);
  run.device().on_launch = [earlier, connect](World& world) {
    if (earlier) earlier(world);
    connect(world);
  };
  if (run.started()) connect(run.world());
  run.at_end([&run] {
    for (const PendingSet& p : run.state<PendingSets>().waiting)
      run.report_later(*p.command, fail("no " + object_text(p.object) +
                                        " was in any scene since, so the field was never set"));
  });
}

Outcome run_set(ScenarioRun& run, const ScenarioCommand& c) {
  hook(run);
  PendingSet set{&c, run.arg(c, 0), run.arg(c, 1), run.arg(c, 2), run.arg(c, 3)};
  if (run.started() && find_object(run.world(), set.object))
    return apply_set(run.world(), set.object, set.component, set.field, set.value);
  run.state<PendingSets>().waiting.push_back(std::move(set));
  return done();
}

Outcome run_expect_field(ScenarioRun& run, const ScenarioCommand& c) {
  std::string component = run.arg(c, 1), field = run.arg(c, 2);
  FieldLookup found = look_up(run.world(), run.arg(c, 0), component, field);
  if (!found.field) return fail(found.missing);
  std::string value = found.field->get();
  return check(field_value_matches(value, run.arg(c, 3), found.field->kind), quote(value));
}

}  // namespace

void add_field_commands(ScenarioCommandTable& t) {
  t.add({"set", 4, 4, "set OBJECT COMPONENT FIELD VALUE",
         "set a field of a component (scene data), before or after `load` has built it",
         [](const Args& a) { return check_field_args(a, false); }, run_set});
  t.add({"expect field", 4, 4, "expect field OBJECT COMPONENT FIELD VALUE",
         "a field of a component", [](const Args& a) { return check_field_args(a, true); },
         run_expect_field, Needs::app});
}

}  // namespace snowy::sim
