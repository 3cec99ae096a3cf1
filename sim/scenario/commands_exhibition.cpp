// Commands of the ride scenes: the physics reports of a trigger volume, and the picture that an
// object's material wears.

#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_system.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "sim/scenario/scenario_args.h"
#include "sim/scenario/scenario_run.h"

namespace snowy::sim {
namespace {

using Args = ScenarioArgs;

// Hands a report to the physics system without moving a body. A missing object or one without a
// trigger collider is an error of the script, because this command acts and does not check.
Outcome trigger(ScenarioRun& run, const ScenarioCommand& c) {
  World& world = run.world();
  const std::string name = run.arg(c, 1);
  GameObject* volume = find_object(world, name);
  if (!volume) return error("no object " + quote(name) + " in " + run.scene_text());
  bool has_volume = false;
  // One trigger among the object's colliders is enough; solid colliders beside it do not matter.
  for (Collider* collider : volume->get_all<Collider>()) has_volume |= collider->is_trigger;
  if (!has_volume) return error(quote(name) + " is not a trigger volume");
  // `exit` is the fallback, which holds because the table admits only the three words.
  const TriggerEventKind kind = c.args[0].is("enter")  ? TriggerEventKind::enter
                                : c.args[0].is("stay") ? TriggerEventKind::stay
                                                       : TriggerEventKind::exit;
  PhysicsSystem::of(world).report(*volume, kind);
  return done();
}

// Reduces what the renderer draws with to "W H" or "none" and compares that text with the request.
// Here a missing object or renderer is a failed check, unlike in `trigger`.
Outcome expect_texture(ScenarioRun& run, const ScenarioCommand& c) {
  const std::string name = run.arg(c, 0);
  GameObject* object = find_object(run.world(), name);
  if (!object) return fail("no object " + quote(name) + " in " + run.scene_text());
  Renderer* renderer = object->get<Renderer>();
  if (!renderer) return fail(quote(name) + " has no renderer");
  const std::shared_ptr<Material>& material = renderer->shared_material();
  // A renderer without a material and a material without a main texture both end up as "none".
  std::shared_ptr<Texture> texture = material ? material->main_texture() : nullptr;
  std::string found =
      texture ? std::to_string(texture->width()) + " " + std::to_string(texture->height()) : "none";
  // Two arguments can only mean `none`, as the table's check ensures. `expect texture OBJECT 512
  // 256` wants "512 256", so width and height must both match, in that order.
  const std::string wanted = c.args.size() == 2 ? "none" : run.arg(c, 1) + " " + run.arg(c, 2);
  return check(found == wanted, found);
}

}  // namespace

void add_exhibition_commands(ScenarioCommandTable& t) {
  t.add({"trigger", 2, 2, "trigger enter|stay|exit VOLUME",
         "in the next fixed step the physics reports a collider entering, staying in or leaving "
         "the trigger volume on the object VOLUME",
         [](const Args& a) {
           return first_error({want_one_of(a[0], "the report", {"enter", "stay", "exit"}),
                               want_name(a[1], "VOLUME")});
         },
         trigger, Needs::app});
  t.add({"expect texture", 2, 3, "expect texture OBJECT none|W H",
         "the main texture of the material that the object's renderer draws with: none, or one of "
         "W x H pixels",
         [](const Args& a) {
           // The argument count selects the form: with two, only `none` is accepted, so a width
           // without a height is refused at parsing. With three, each size may run from 0 to
           // 1048576.
           if (a.size() == 2)
             return first_error(
                 {want_name(a[0], "OBJECT"), want_one_of(a[1], "the texture", {"none"})});
           return first_error({want_name(a[0], "OBJECT"), want_int(a[1], "W", 0, 1 << 20),
                               want_int(a[2], "H", 0, 1 << 20)});
         },
         expect_texture, Needs::app});
}

}  // namespace snowy::sim
