/*
 * Turns the frame's touches into presses, slider drags, clicks and keyboard focus on the nodes of
 * the panels' trees. read_touches() follows one finger at a time and hands it to press(),
 * drag_slider() and release(). The pressed and focused nodes are kept as bare pointers between
 * frames, so later uses first go through alive(), which searches the active panels' trees for
 * them. Touches count y from the bottom and the UI from the top, hence ui_point() before every hit
 * test.
 */
#include "platform/ui/ui_pointer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/world.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"

namespace snowy {
namespace {

// Compares addresses and never dereferences `node`, which is what lets alive() ask about a pointer
// whose tree may be gone.
bool in_tree(const UiNode& root, const UiNode* node) {
  if (&root == node) return true;
  for (const auto& child : root.children())
    if (in_tree(*child, node)) return true;
  return false;
}

// The panel whose tree holds the node, or nullptr.
const UiPanel* panel_of(const World& world, const UiNode* node) {
  for (UiPanel* panel : world.find_all<UiPanel>())
    if (panel->is_active_and_enabled() && panel->root() && in_tree(*panel->root(), node))
      return panel;
  return nullptr;
}

// The screen placement of a node's own box (top-left origin, design units to pixels).
Affine screen_transform(const World& world, const UiPanel& panel, const UiNode& node) {
  const Screen& screen = world.screen();
  UiPlacement pl =
      panel.placement(static_cast<float>(screen.width), static_cast<float>(screen.height));
  Affine m = Affine::translate(pl.offset_x, pl.offset_y) * Affine::scale(pl.scale, pl.scale);
  // Collected from the node up to the root but multiplied from the root down, as the outermost
  // transform must come first. The steps match those of the hit test, so both agree on where a
  // node lies.
  std::vector<const UiNode*> chain;
  for (const UiNode* n = &node; n; n = n->parent()) chain.push_back(n);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    m = m * Affine::translate((*it)->x(), (*it)->y()) * Affine::rotate((*it)->rotation());
  return m;
}

// Engine coordinates (bottom-left origin) as the UI's screen coordinates (top-left origin).
Point2 ui_point(const World& world, Vec2 p) {
  // On a screen 800 pixels high, an engine y of 100 becomes 700.
  return {p.x, static_cast<float>(world.screen().height) - p.y};
}

// Drops the last UTF-8 character of a text.
void erase_last_character(std::string& text) {
  if (text.empty()) return;
  // Steps back over continuation bytes (binary 10xxxxxx) to the lead byte, so no half character
  // stays behind: 61 C3 A9 ("aé") becomes 61.
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
}

}  // namespace

UiPointer::UiPointer(World& world)
    : world_(world),
      input_hook_(world.on(Phase::input, [this] { read_touches(); })),
      scene_hook_(world.scene_built.connect([this] {
        // The old scene's nodes are forgotten without being touched. A finger still held down does
        // nothing in the new scene until it is lifted and put down again.
        finger_ = -1;
        pressed_ = focused_ = nullptr;
      })) {}

UiNode* UiPointer::alive(UiNode* node) const {
  return node && panel_of(world_, node) ? node : nullptr;
}

UiNode* UiPointer::focused_input() const { return alive(focused_); }

bool UiPointer::focused_input_box(float& x, float& y, float& width, float& height) const {
  UiNode* input = focused_input();
  if (!input) return false;
  Affine m = screen_transform(world_, *panel_of(world_, input), *input);
  // Rotation can swap the two opposite corners, so the minimum and the absolute differences keep
  // the origin at the top left and the size positive.
  Point2 a = m.apply({0, 0}), b = m.apply({input->width(), input->height()});
  x = std::min(a.x, b.x);
  y = std::min(a.y, b.y);
  width = std::abs(b.x - a.x);
  height = std::abs(b.y - a.y);
  return true;
}

void UiPointer::read_touches() {
  for (const Touch& t : world_.input().touches()) {
    if (finger_ < 0 && t.phase == TouchPhase::began) {
      // Only a finger that lands alone presses: the first of a pinch does, its partner doesn't.
      if (world_.input().touch_count() != 1) continue;
      // The finger is claimed even when it lands on nothing, so sliding onto a button afterwards
      // does not press it.
      finger_ = t.finger_id;
      Point2 p = ui_point(world_, t.position);
      press(hit_test(world_, p.x, p.y), t.position);
    } else if (t.finger_id == finger_) {
      if (t.phase == TouchPhase::moved) drag_slider(t.position);
      // Must run before pressed_ is cleared below. A canceled touch skips it, so it neither clicks
      // nor moves the focus.
      if (t.phase == TouchPhase::ended) release(t.position);
      if (t.phase == TouchPhase::ended || t.phase == TouchPhase::canceled) {
        finger_ = -1;
        pressed_ = nullptr;
      }
    }
  }
}

void UiPointer::press(UiNode* node, Vec2 engine_point) {
  pressed_ = node && node->clickable() ? node : nullptr;
  // A pressed slider jumps to the touched place at once, without waiting for a move; for other
  // nodes this returns early.
  drag_slider(engine_point);
}

void UiPointer::release(Vec2 engine_point) {
  Point2 p = ui_point(world_, engine_point);
  UiNode* under = hit_test(world_, p.x, p.y);
  UiNode* pressed = alive(pressed_);
  // Cleared before the checks, so a finger coming up anywhere takes the keyboard away, and only a
  // clicked text input gets it back below.
  focused_ = nullptr;
  if (!pressed || under != pressed) return;
  pressed->click();
  if (pressed->kind() == UiKind::text_input && pressed->clickable()) focused_ = pressed;
}

void UiPointer::drag_slider(Vec2 engine_point) {
  UiNode* slider = alive(pressed_);
  if (!slider || slider->kind() != UiKind::slider || !(slider->width() > 0)) return;
  const UiPanel* panel = panel_of(world_, slider);
  // Going back to the slider's own coordinates makes the drag follow its length even when it is
  // scaled or rotated.
  Point2 local =
      screen_transform(world_, *panel, *slider).inverse().apply(ui_point(world_, engine_point));
  // A finger past either end counts as that end. At x 150 on a slider 200 wide, `along` is 0.75,
  // which on a range of 10 to 50 gives 40.
  double along = std::clamp(local.x / slider->width(), 0.0f, 1.0f);
  slider->slide(slider->min_value() + along * (slider->max_value() - slider->min_value()));
}

void UiPointer::type(std::string text) {
  // The focus and the current text are read when the queued action runs, not when the key arrives,
  // so several keys in one frame build on each other. Text that finds no focused input is dropped.
  // The action captures `this`, so the pointer must still exist then.
  world_.input().queue([this, text = std::move(text)] {
    if (UiNode* input = focused_input()) input->type_text(input->text() + text);
  });
}

void UiPointer::erase_back() {
  world_.input().queue([this] {
    if (UiNode* input = focused_input()) {
      std::string text = input->text();
      erase_last_character(text);
      input->type_text(std::move(text));
    }
  });
}

}  // namespace snowy
