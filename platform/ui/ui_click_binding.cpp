/*
 * Finds a node by its path in the UiPanel of the same object and gives it a click listener that
 * calls an operation on another object.
 */
#include "platform/ui/ui_click_binding.h"

#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/services/services.h"
#include "platform/ui/ui_panel.h"

namespace snowy {

void UiClickBinding::declare_fields(Fields& fields) {
  fields.add("button", button);
  fields.add("target", target);
  fields.add("operation", operation);
}

void UiClickBinding::start() {
  auto* panel = object().get<UiPanel>();
  UiNode* node = panel ? panel->find(button) : nullptr;
  if (!node) {
    if (find_services(world()) && find_services(world())->log)
      find_services(world())->log->error("UiClickBinding: no button \"" + button + "\" on \"" +
                                         object().name() + "\"");
    return;
  }
  // The listener captures copies, not this component. The target is looked up again at each click,
  // and one that is gone or about to be destroyed is skipped.
  Ref<GameObject> to = target;
  std::string op = operation;
  OperationArgs with = args;
  node->add_click([to, op, with] {
    if (GameObject* o = to.get(); o && !o->pending_destroy()) o->call(op, with);
  });
}

}  // namespace snowy
