#pragma once
// UiPanel: the component that puts a screen package on the screen, and the helpers that reach
// the UI of a world: lookups across panels, hit tests, content scale.
//
// Placement: a panel's root is drawn scaled by the content scale, with the design size (or,
// with no content scale set, the root's size) centred on the screen (screen = offset + root
// point * scale). With no content scale set the scale is 1.

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/ui/ui_blend_list.h"
#include "platform/ui/ui_node.h"

namespace snowy {

class World;

// Where the panels' click sounds go: a World system whose `play` the media layer sets
// (MediaSystem). Without it, or while `play` is empty, clicks make no sound. `file` is the WAV
// file the button's package gives the address ("" when it gives none).
struct UiClickSounds {
  std::function<void(const std::string& address, float volume_scale, const std::string& file)> play;
};

// How a design size is fitted to the screen:
//   width            scale = screen width / design width
//   height           scale = screen height / design height
//   width_or_height  scale = the smaller of the two, so the whole design fits the screen
enum class MatchMode { width, height, width_or_height };

// Scale factor for a design size on a screen; 1 when any size is not positive.
float compute_content_scale(float design_width, float design_height, MatchMode mode,
                            float screen_width, float screen_height);

struct ContentScale {
  float design_width = 0, design_height = 0;  // 0 while none is set
  MatchMode mode = MatchMode::width_or_height;
  float scale = 1;  // for the current screen
};

struct UiPlacement {
  float scale = 1;
  float offset_x = 0, offset_y = 0;  // screen pixels of the root's top-left corner
};

class UiPanel : public Component {
 public:
  // --- Scene values --------------------------------------------------------------------------
  std::string package;  // file name without ".json" (a plain name, no folders)
  std::string assets_dir =
      "assets";  // streaming assets; the file is <assets_dir>/ui/<package>.json

  static constexpr std::string_view kClassName = "UiPanel";

  // Loads the package when the object first becomes active; plays its autoplay transitions.
  // The buttons' click sounds go to the World's UiClickSounds.
  // A failure leaves root() empty and load_error() saying why; nothing is logged here.
  void awake() override;
  // Every frame: advances the transitions of the tree by the frame's time.
  void update() override;

  UiNode* root() const { return root_.get(); }
  const std::string& load_error() const { return load_error_; }
  // Path lookup in this panel's tree (see UiNode::find); nullptr when missing or not loaded.
  UiNode* find(const std::string& path) const { return root_ ? root_->find(path) : nullptr; }

  // Puts an already built tree on the panel (tests and tools); replaces any loaded one.
  void set_root(std::unique_ptr<UiNode> root);

  void set_content_scale(float design_width, float design_height, MatchMode mode);
  // The scale for the world's screen now.
  ContentScale content_scale() const;
  UiPlacement placement(float screen_width, float screen_height) const;

  // The panel's last drawing as its blends (draw_ui), laid again while its look is the same.
  struct KeptDrawing {
    bool valid = false;
    uint64_t look = 0;
    UiBlendList blends;
  };
  KeptDrawing& kept_drawing() { return kept_; }

 private:
  // Click actions that open a scene load it in this panel's World.
  void connect_scene_opener();
  void give_click_sounds();

  std::unique_ptr<UiNode> root_;
  std::string load_error_;
  ContentScale scale_;
  KeptDrawing kept_;
};

// The first match of `path` in the trees of the active, enabled panels, in creation order.
UiNode* find_ui(World& world, const std::string& path);
// The topmost node under a screen point (pixels of the world's screen), over every active
// panel (later panels lie on top). Only shown, touchable nodes count, and only where they show
// something: buttons, inputs, text, pictures, sliders, lists, and boxes with a fill. A node that
// reacts to clicks (a button, or any node with click handlers or actions) takes the point for
// its whole subtree. nullptr when nothing of the UI is there.
UiNode* hit_test(const World& world, float screen_x, float screen_y);
bool point_on_ui(const World& world, float screen_x, float screen_y);

}  // namespace snowy
