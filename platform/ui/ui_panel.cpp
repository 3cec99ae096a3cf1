/*
 * Loads a screen package into a node tree, advances that tree every frame, places it on the screen
 * and finds the node under a point. A tree arrives either through awake(), which reads the package
 * file, or ready-made through set_root(); both give it its click sounds and scene opener, but only
 * awake() starts autoplay. hit_test() goes through placement(), so touches follow the content
 * scale. After a failed load there is no tree, and the per-frame and lookup calls do nothing.
 */
#include "platform/ui/ui_panel.h"

#include <algorithm>

#include "platform/core/world.h"
#include "platform/ui/ui_canvas.h"
#include "platform/ui/ui_package.h"

namespace snowy {
namespace {

// The name is pasted between the ui folder and ".json", so a separator would point the path at
// another folder. "a/b" and the empty name are refused, "home" passes.
bool plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

// Walks the whole tree depth first, a node's own transitions before its children's. Visibility is
// not checked, so hidden nodes start theirs too.
void play_autoplay(UiNode& node) {
  for (auto& t : node.transitions())
    if (t->autoplay) t->play();
  for (auto& c : node.children()) play_autoplay(*c);
}

// Whether a node shows something at its box that a touch would land on.
bool catches_point(const UiNode& n) {
  const UiStyle& st = n.style();
  switch (n.kind()) {
    case UiKind::button:
    case UiKind::text_input:
    case UiKind::loader:
    case UiKind::image:
    case UiKind::slider:
    case UiKind::list:
      return true;
    // An empty text without a fill shows nothing, so the touch goes on to whatever lies beneath.
    case UiKind::text_field:
      return !n.text().empty() || st.fill.has_value();
    case UiKind::graph:
      return st.fill.has_value() || st.stroke.has_value();
    case UiKind::component:
    case UiKind::group:
      return st.fill.has_value();
  }
  return false;
}

// `parent` maps the parent's coordinates to screen pixels. A hidden, untouchable or off-page node
// removes its whole subtree from the search.
UiNode* hit(UiNode& n, const Affine& parent, Point2 screen) {
  if (!n.visible() || !n.on_active_pages() || !n.touchable()) return nullptr;
  // The rotation is applied to a point first and the translation after it, so a node turns about
  // its own top-left corner.
  Affine m = parent * Affine::translate(n.x(), n.y()) * Affine::rotate(n.rotation());
  Point2 p = m.inverse().apply(screen);
  // The far edges are excluded, so two boxes side by side never both claim the shared edge, and a
  // box of zero size contains no point.
  bool inside = p.x >= 0 && p.y >= 0 && p.x < n.width() && p.y < n.height();
  // Decided before the children are looked at: they neither take the point from a clickable node
  // nor extend it beyond its own box.
  if (n.reacts_to_clicks()) return inside ? &n : nullptr;
  // Later children win over earlier ones. They are tried even when the point is outside this node,
  // because a child may stick out of its parent's box.
  for (auto it = n.children().rbegin(); it != n.children().rend(); ++it)
    if (UiNode* h = hit(**it, m, screen)) return h;
  return inside && catches_point(n) ? &n : nullptr;
}

}  // namespace

// A 1920x1080 design on a 1280x800 screen gives 0.667 by width and 0.741 by height;
// width_or_height takes 0.667, so nothing is cut off.
float compute_content_scale(float dw, float dh, MatchMode mode, float sw, float sh) {
  // Written as negated comparisons so that a NaN size also ends in 1 instead of spreading into the
  // scale.
  if (!(dw > 0) || !(dh > 0) || !(sw > 0) || !(sh > 0)) return 1;
  switch (mode) {
    case MatchMode::width:
      return sw / dw;
    case MatchMode::height:
      return sh / dh;
    case MatchMode::width_or_height:
      return std::min(sw / dw, sh / dh);
  }
  return 1;
}

void UiPanel::awake() {
  // A tree that is already there, for instance from set_root(), is kept and the package file is
  // not read.
  if (root_) return;
  if (!plain_name(package)) {
    load_error_ =
        "UI package name " +
        (package.empty() ? std::string("is empty") : "\"" + package + "\" is not a plain name");
    return;
  }
  LoadedPackage loaded = load_screen_package(assets_dir + "/ui/" + package + ".json");
  if (!loaded.ok()) {
    load_error_ = loaded.error;
    return;
  }
  load_error_.clear();
  root_ = std::move(loaded.root);
  // Both connections are made before autoplay, so they are in place when the first transition
  // plays.
  connect_scene_opener();
  give_click_sounds();
  play_autoplay(*root_);
}

// Click sounds go to the World's UiClickSounds when it has one; the World outlives every panel.
void UiPanel::give_click_sounds() {
  World* w = &world();
  std::shared_ptr<const UiPackage> package = root_->shared_package();
  // The sound system is looked up at each click, so it may be added, or its `play` set, after the
  // panel has loaded. The captured shared pointer keeps the package alive for as long as the
  // player needs its file names.
  root_->set_click_sound_player([w, package](const std::string& address, float volume_scale) {
    if (UiClickSounds* sounds = w->system<UiClickSounds>(); sounds && sounds->play)
      sounds->play(address, volume_scale, package ? package->sound_file(address) : std::string());
  });
}

void UiPanel::connect_scene_opener() {
  // The panel dies with its scene, and its tree with it, so the opener never outlives `this`.
  root_->set_scene_opener([this](const std::string& scene) {
    // One to eight digits mean a scene index, anything else a scene name: "3" loads index 3,
    // "level3" goes by name. Eight digits stay within a 32-bit int, so std::stoi cannot throw for
    // range.
    const bool index =
        !scene.empty() && scene.size() < 9 &&
        std::all_of(scene.begin(), scene.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (index)
      world().load_scene(std::stoi(scene));
    else
      world().load_scene(scene);
  });
}

void UiPanel::update() {
  if (root_) root_->advance(world().delta_time());
}

void UiPanel::set_root(std::unique_ptr<UiNode> root) {
  // Destroys the previous tree, so node pointers taken from it must not be used afterwards. A null
  // root just empties the panel.
  root_ = std::move(root);
  if (root_) give_click_sounds();
  load_error_.clear();
  if (root_) connect_scene_opener();
}

void UiPanel::set_content_scale(float dw, float dh, MatchMode mode) {
  scale_.design_width = dw;
  scale_.design_height = dh;
  scale_.mode = mode;
}

ContentScale UiPanel::content_scale() const {
  // The stored `scale` is never updated; the copy gets a fresh value on each call, so a change of
  // screen size shows at once.
  ContentScale out = scale_;
  const Screen& screen = world().screen();
  out.scale = scale_.design_width > 0
                  ? compute_content_scale(scale_.design_width, scale_.design_height, scale_.mode,
                                          static_cast<float>(screen.width),
                                          static_cast<float>(screen.height))
                  : 1;
  return out;
}

UiPlacement UiPanel::placement(float sw, float sh) const {
  UiPlacement p;
  p.scale =
      scale_.design_width > 0
          ? compute_content_scale(scale_.design_width, scale_.design_height, scale_.mode, sw, sh)
          : 1;
  // The design size is what the scale fits to the screen, so it is what gets centred; a root
  // of another size (or none, when the package leaves it out) must not shift the screen.
  bool design = scale_.design_width > 0 && scale_.design_height > 0;
  // With the 1920x1080 design on 1280x800 the scaled height is 720, so offset_y is 40 and offset_x
  // 0. When a mode makes the design larger than the screen, the offset turns negative and both
  // sides overflow equally.
  float rw = design ? scale_.design_width : root_ ? root_->width() : 0;
  float rh = design ? scale_.design_height : root_ ? root_->height() : 0;
  p.offset_x = (sw - rw * p.scale) / 2;
  p.offset_y = (sh - rh * p.scale) / 2;
  return p;
}

UiNode* find_ui(World& world, const std::string& path) {
  for (UiPanel* panel : world.find_all<UiPanel>()) {
    if (!panel->is_active_and_enabled()) continue;
    if (UiNode* n = panel->find(path)) return n;
  }
  return nullptr;
}

UiNode* hit_test(const World& world, float sx, float sy) {
  auto panels = world.find_all<UiPanel>();
  const Screen& screen = world.screen();
  // Runs against the order of find_ui(): the last panel is asked first, since it lies on top.
  for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
    UiPanel* panel = *it;
    if (!panel->is_active_and_enabled() || !panel->root()) continue;
    UiPlacement pl =
        panel->placement(static_cast<float>(screen.width), static_cast<float>(screen.height));
    // Scales first, then shifts, because the offsets are already in screen pixels.
    Affine m = Affine::translate(pl.offset_x, pl.offset_y) * Affine::scale(pl.scale, pl.scale);
    // The root's own position is part of the tree's geometry, like any node's.
    if (UiNode* h = hit(*panel->root(), m, {sx, sy})) return h;
  }
  return nullptr;
}

bool point_on_ui(const World& world, float sx, float sy) {
  return hit_test(world, sx, sy) != nullptr;
}

}  // namespace snowy
