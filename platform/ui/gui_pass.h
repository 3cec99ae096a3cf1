#pragma once
// GuiPass: the engine's immediate-mode GUI. During the GUI phase of a frame (Component::on_gui),
// components ask for labels and boxes; the pass keeps what the last complete GUI phase asked for,
// which screenshots draw over the UI and the simulator's `expect gui` reads. Nothing persists
// from one pass to the next: a label not asked for again is gone.
//
// Rectangles are in screen pixels from the top-left corner (x right, y down), as immediate-mode
// GUIs place them.
//
// Ownership: a World system (GuiPass::of makes it); it joins the GUI phase after the components'
// on_gui hooks. Requires: the main thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/render/image.h"
#include "platform/ui/ui_node.h"

namespace snowy {

class World;

struct GuiRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// The look of one label or box: text colour and size, the box's fill (none: not painted).
struct GuiStyle {
  Rgba text_color{255, 255, 255, 255};
  std::optional<Rgba> fill;
  std::optional<Rgba> stroke;
  float font_size = 16;
  TextAlign align = TextAlign::left;
  VerticalAlign valign = VerticalAlign::top;
  bool wrap = false;

  // A label's default: white text, top left, no box.
  static GuiStyle label() { return {}; }
  // A box's default: a translucent dark box with its text centred at the top.
  static GuiStyle box();
};

enum class GuiKind { label, box };

struct GuiItem {
  GuiKind kind = GuiKind::label;
  GuiRect rect;
  std::string text;
  GuiStyle style;
};

class GuiPass {
 public:
  explicit GuiPass(World& world);
  GuiPass(const GuiPass&) = delete;
  GuiPass& operator=(const GuiPass&) = delete;

  // The World's GUI pass, made on first use.
  static GuiPass& of(World& world);
  static GuiPass* find(const World& world);

  // Asked for during on_gui: drawn by this frame's pass.
  void label(const GuiRect& rect, std::string text, const GuiStyle& style = GuiStyle::label());
  void box(const GuiRect& rect, std::string text, const GuiStyle& style = GuiStyle::box());

  // What the last complete GUI phase drew, in the order asked.
  const std::vector<GuiItem>& last_pass() const { return last_; }

 private:
  std::vector<GuiItem> current_;
  std::vector<GuiItem> last_;
  Connection hook_;
};

// Draws the items of the World's last GUI pass over `screen` (stretched to the image when it is
// of another size than the World's screen). Returns "" or the font error.
std::string draw_gui(const World& world, Image& screen);
// Draws these items over `screen`, one screen pixel per unit.
std::string draw_gui_items(const std::vector<GuiItem>& items, Image& screen);

}  // namespace snowy
