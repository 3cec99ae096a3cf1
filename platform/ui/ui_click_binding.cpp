/*
 * Declares scene fields, then turns them into a click handler at start.
 */
#include "platform/ui/ui_click_binding.h"

#include "platform/core/fields.h"

namespace snowy {

void UiClickBinding::declare_fields(Fields& fields) {
  fields.add("button", button);
  fields.add("target", target);
  fields.add("operation", operation);
}

void UiClickBinding::start() {
  if (!screen_.open()) return;
  // The handler captures copies, so changing the fields after start does not alter it.
  screen_.on_click(button, [to = target, op = operation, with = args] {
    if (GameObject* o = to.get(); o && !o->pending_destroy()) o->call(op, with);
  });
}

}  // namespace snowy
