/*
 * Writes an image to disk as a PNG and words the active scene as a short label for a story.
 */
#include "sim/demo_steps.h"

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/core/world.h"
#include "platform/render/png.h"
#include "platform/services/files.h"

namespace snowy::sim {

bool save_demo_png(const Image& image, const std::string& dir, const std::string& name,
                   std::ostream& err) {
  std::vector<uint8_t> png = encode_png(image);
  // An empty encoding counts as a failure and nothing is written; otherwise the text from
  // write_all decides, where empty means success.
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

}  // namespace snowy::sim
