#pragma once
// The small steps every demo story shares: saving what the screen shows, naming the scene.

#include <iosfwd>
#include <string>

namespace snowy {
struct Image;
class World;
}  // namespace snowy

namespace snowy::sim {

// Writes `image` as the PNG file DIR/NAME. False when it could not, with a "snowy demo: " line on
// `err` saying why.
bool save_demo_png(const Image& image, const std::string& dir, const std::string& name,
                   std::ostream& err);

// The scene showing, as a story tells it: `scene 3 "Home"`.
std::string demo_scene_text(const World& world);

}  // namespace snowy::sim
