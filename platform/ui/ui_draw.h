#pragma once
// Drawing the UI over a screen image (screenshots). Each shown node is drawn in tree order
// (later siblings on top): its box (fill or gradient, border, rounded corners or an ellipse),
// its picture (icon or loader address, fitted into the box), its text through the UI font
// (anti-aliased, aligned per node, optional outline and shadow), then its children. Buttons and
// everything inside a node that is not enabled are drawn greyed. Hidden nodes and nodes off
// their controller's pages are not drawn.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/image.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_package.h"
#include "platform/ui/ui_panel.h"

namespace snowy {

class World;

// Draws every active, enabled panel of the world over `screen`, in creation order, with each
// panel's content scale for the world's screen size (stretched to the image when the image is
// of another size). Returns "" or the font error, in which case no text was drawn.
std::string draw_ui(World& world, Image& screen);

// A fingerprint of everything draw_ui would draw for the world now (every shown node's kind,
// geometry, state, style, text and pictures, each panel's placement, the screen's size): equal
// values mean draw_ui would draw the same picture again, so a host that shows every frame may
// keep the last one. Far cheaper than drawing. Keep it in step with draw_node.
uint64_t ui_look(World& world);

// Draws one tree at a placement. `also` are further packages whose pictures the tree may use.
std::string draw_ui_tree(const UiNode& root, Image& screen, const UiPlacement& placement,
                         const std::vector<const UiPackage*>& also = {});

}  // namespace snowy
