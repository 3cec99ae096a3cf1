/*
 * Ties a screen component to the node tree of a UiPanel. Both open calls store the panel and end
 * in the same check; lookups then start from root(), which asks the weakly held panel afresh, so a
 * replaced or lost tree is noticed. Failed lookups share one log-once path.
 */
#include "platform/ui/ui_screen.h"

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/services/services.h"

namespace snowy {

bool UiScreen::open() {
  panel_ = owner_.object().get<UiPanel>();
  return check_open();
}

bool UiScreen::open(UiPanel& panel) {
  panel_ = &panel;
  return check_open();
}

// Logs on each failed call, unlike report_missing; the result is the same without a log service.
bool UiScreen::check_open() {
  if (root()) return true;
  if (Services* s = find_services(owner_.world()); s && s->log) {
    std::string line = owner_name() + ": the screen package is missing";
    if (panel_ && !panel_->load_error().empty()) line += " (" + panel_->load_error() + ")";
    s->log->error(line);
  }
  return false;
}

UiNode* UiScreen::root() const {
  UiPanel* panel = panel_.get();
  return panel ? panel->root() : nullptr;
}

// Needs a successful open first: a size given earlier is dropped, not kept for later.
void UiScreen::lay_out(DesignSize size) {
  if (UiPanel* panel = panel_.get(); panel && panel->root())
    panel->set_content_scale(size.width, size.height, size.mode);
}

UiNode* UiScreen::find(std::string_view name) const {
  UiNode* top = root();
  if (!top) return nullptr;
  // The path goes first, so a root child "ok" wins over a deeper "ok" that the depth-first search
  // might meet sooner.
  if (UiNode* node = top->find(name)) return node;
  if (UiNode* node = top->find_descendant(name)) return node;
  report_missing("", name);
  return nullptr;
}

Controller* UiScreen::controller(std::string_view name) const {
  UiNode* top = root();
  if (!top) return nullptr;
  if (Controller* c = top->controller(name)) return c;
  report_missing("controller ", name);
  return nullptr;
}

Transition* UiScreen::transition(std::string_view name) const {
  UiNode* top = root();
  if (!top) return nullptr;
  if (Transition* t = top->transition(name)) return t;
  report_missing("transition ", name);
  return nullptr;
}

UiNode* UiScreen::on_click(std::string_view name, std::function<void()> handler) {
  UiNode* node = find(name);
  if (node) on_click(*node, std::move(handler));
  return node;
}

void UiScreen::on_click(UiNode& node, std::function<void()> handler) {
  owner_.listen(node.connect_click(std::move(handler)));
}

void UiScreen::report_missing(std::string_view what, std::string_view name) const {
  // The prefix keeps kinds apart: a missing node "tab" and a missing "controller tab" each get
  // their own warning.
  std::string key = std::string(what) + std::string(name);
  if (!reported_.insert(key).second) return;
  Services* s = find_services(owner_.world());
  if (!s || !s->log) return;
  const UiPanel* panel = panel_.get();
  s->log->warning(owner_name() + ": the screen package \"" + (panel ? panel->package : "") +
                  "\" has no " + key);
}

// The object's name is read at logging time, so a rename shows.
std::string UiScreen::owner_name() const {
  return owner_name_.empty() ? owner_.object().name() : owner_name_;
}

}  // namespace snowy
