#include "platform/ui/gui_pass.h"

#include <algorithm>
#include <memory>

#include "platform/core/world.h"
#include "platform/ui/ui_draw.h"

namespace snowy {

GuiStyle GuiStyle::box() {
  GuiStyle style;
  style.fill = Rgba{0, 0, 0, 150};
  style.stroke = Rgba{255, 255, 255, 90};
  style.align = TextAlign::center;
  return style;
}

GuiPass::GuiPass(World& world) {
  // After every on_gui of this frame: what they asked for is this frame's pass.
  hook_ = world.on(Phase::gui, [this] {
    // The move hands over the items without copying their texts. A moved-from vector is not
    // promised to be empty, so the clear() after it keeps this frame's items out of the next.
    last_ = std::move(current_);
    current_.clear();
  });
}

GuiPass& GuiPass::of(World& world) { return world.add_system<GuiPass>(); }

GuiPass* GuiPass::find(const World& world) { return world.system<GuiPass>(); }

void GuiPass::label(const GuiRect& rect, std::string text, const GuiStyle& style) {
  current_.push_back({GuiKind::label, rect, std::move(text), style});
}

void GuiPass::box(const GuiRect& rect, std::string text, const GuiStyle& style) {
  current_.push_back({GuiKind::box, rect, std::move(text), style});
}

namespace {

// One item as a text field of the UI toolkit, so the GUI draws text as the UI does.
std::unique_ptr<UiNode> node_of(const GuiItem& item) {
  auto node = std::make_unique<UiNode>(UiKind::text_field, "gui");
  node->set_position(item.rect.x, item.rect.y);
  node->set_size(item.rect.width, item.rect.height);
  node->set_text(item.text);
  UiStyle& look = node->style();
  look.fill = item.style.fill;
  look.stroke = item.style.stroke;
  look.stroke_width = 1;
  look.color = item.style.text_color;
  look.font_size = item.style.font_size;
  look.align = item.style.align;
  look.valign = item.style.valign;
  look.wrap = item.style.wrap;
  // Padding and stroke width are set after draw_gui() has scaled the item, so they stay the same
  // at any stretch.
  look.padding = item.kind == GuiKind::box ? 3 : 0;
  return node;
}

}  // namespace

std::string draw_gui_items(const std::vector<GuiItem>& items, Image& screen) {
  if (items.empty()) return "";
  UiNode root(UiKind::component, "GUI");
  root.set_size(static_cast<float>(screen.width), static_cast<float>(screen.height));
  for (const GuiItem& item : items) {
    std::unique_ptr<UiNode> node = node_of(item);
    // A left-aligned label on one line may run on past its rectangle up to the screen's edge,
    // so that a long value is read whole instead of being cut where the rectangle ends.
    if (item.kind == GuiKind::label && !item.style.wrap && item.style.align == TextAlign::left)
      node->set_size(std::max(item.rect.width, root.width() - item.rect.x), item.rect.height);
    root.add_child(std::move(node));
  }
  return draw_ui_tree(root, screen, UiPlacement{});
}

std::string draw_gui(const World& world, Image& screen) {
  const GuiPass* pass = GuiPass::find(world);
  if (!pass || pass->last_pass().empty()) return "";
  const Screen& device = world.screen();
  // A World screen without a positive size cannot be divided by, so its items are drawn unscaled.
  if (device.width <= 0 || device.height <= 0 ||
      (device.width == screen.width && device.height == screen.height))
    return draw_gui_items(pass->last_pass(), screen);
  // Stretch: draw at the World's screen size, then scale the items' rectangles.
  std::vector<GuiItem> scaled = pass->last_pass();
  // A 1600 by 900 World screen on an 800 by 900 image gives sx 0.5 and sy 1: a box 200 wide
  // becomes 100 wide, while its font size, which follows sy alone, stays 16.
  const float sx = static_cast<float>(screen.width) / static_cast<float>(device.width);
  const float sy = static_cast<float>(screen.height) / static_cast<float>(device.height);
  for (GuiItem& item : scaled) {
    item.rect = {item.rect.x * sx, item.rect.y * sy, item.rect.width * sx, item.rect.height * sy};
    item.style.font_size *= sy;
  }
  return draw_gui_items(scaled, screen);
}

}  // namespace snowy
