#pragma once
// The small steps every demo story shares: saving what the screen shows, naming the scene.

#include <iosfwd>
#include <string>

namespace snowy {
struct Image;
class World;
}  // namespace snowy

namespace snowy::sim {

class Device;

// Writes `image` as the PNG file DIR/NAME. False when it could not, with a "snowy demo: " line on
// `err` saying why.
bool save_demo_png(const Image& image, const std::string& dir, const std::string& name,
                   std::ostream& err);

// The scene showing, as a story tells it: `scene 3 "Home"`.
std::string demo_scene_text(const World& world);

// The text of a UI child by its path, or "(no PATH)" when there is none.
std::string demo_ui_text(World& world, const std::string& path);

// Clicks the UI child at `path` (if it is there when the input is read) and runs a frame.
void demo_click(Device& device, const std::string& path);

// Says in the story that the app did not do as planned; returns the story's exit code, 1.
int demo_off_script(std::ostream& out, const std::string& what);

// Saves the device's screen as `name` in `dir` and gives the story's caption for it,
// " (name)", or "" when it could not be saved (the reason went to `err`).
std::string demo_shot(Device& device, const std::string& dir, const std::string& name,
                      std::ostream& err);

// A text made fit to stand as one field of a comma-separated lookup reply: its ASCII commas
// become full-width ones, so that the reply keeps its number of fields.
std::string demo_reply_field(std::string text);

}  // namespace snowy::sim
