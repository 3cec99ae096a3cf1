/*
 * Gives the demo roads their shared steps: tapping a button, saving a screenshot and turning the
 * device's state into text for the story. Failures come back as plain values, such as false, an
 * empty text or 1, so the caller decides whether to go on.
 */
#include "sim/demo/demo_steps.h"

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/core/world.h"
#include "platform/render/png.h"
#include "platform/services/files.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "sim/device/device.h"

namespace snowy::sim {

bool save_demo_png(const Image& image, const std::string& dir, const std::string& name,
                   std::ostream& err) {
  std::vector<uint8_t> png = encode_png(image);
  std::string e =
      png.empty() ? name + ": cannot encode the screen" : write_all(dir + "/" + name, png);
  if (!e.empty()) err << "snowy demo: " << e << "\n";
  return e.empty();
}

std::string demo_scene_text(const World& world) {
  std::string text = "scene ";
  text += std::to_string(world.active_scene_index());
  text += " \"";
  text += world.active_scene_name();
  text += "\"";
  return text;
}

std::string demo_ui_text(World& world, const std::string& path) {
  UiNode* node = find_ui(world, path);
  return node ? node->text() : "(no " + path + ")";
}

void demo_click(Device& device, const std::string& path) {
  World& world = device.world();
  // The path is copied because the callback runs in the frame below; a missing button makes the
  // tap do nothing.
  world.input().queue([&world, path] {
    if (UiNode* button = find_ui(world, path)) button->click();
  });
  device.frame();
}

int demo_off_script(std::ostream& out, const std::string& what) {
  out << "Not as planned: " << what << ".\n";
  return 1;
}

std::string demo_shot(Device& device, const std::string& dir, const std::string& name,
                      std::ostream& err) {
  return save_demo_png(device.screenshot(), dir, name, err) ? " (" + name + ")" : "";
}

std::string demo_reply_field(std::string text) {
  // Each pass widens the first ASCII comma left, so a,b becomes a，b, and the loop ends when none
  // remain.
  for (size_t at; (at = text.find(',')) != std::string::npos;) text.replace(at, 1, "，");
  return text;
}

}  // namespace snowy::sim
