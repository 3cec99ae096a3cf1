#pragma once
// UI toolkit: the tree of a screen package.
//
// A UiNode is one element of a screen (component, button, text field, text input, loader, image,
// slider, list, graph, group). Geometry is in design pixels relative to the parent's top-left
// corner; rotation is in degrees, clockwise, about the node's own top-left corner. Content
// scaling to the device happens only when the tree is drawn or hit-tested (see UiPanel).
//
// Ownership: a node owns its children (and its controllers and transitions); a parent outlives
// them. Pointers to nodes stay valid until the node is removed or the tree is destroyed; hold
// the panel's Ref, not node pointers, across scene loads.
//
// Lookups by name:
//   child(name)           a direct child; groups are transparent, so children of a group that is
//                         a direct child count as direct children too (a group only gathers
//                         elements of the same component; it is not a scope of its own).
//   find("a.b.c")         a dot path; each step is child() of the previous node.
//   find_descendant(name) depth first through everything below, first match.
// Missing children are nullptr; no lookup throws.
//
// Shown: a node is shown when its own visible flag and every ancestor's is set and, for itself
// and every ancestor, each page binding holds (the bound controller is on one of the listed
// pages). `visible()` is the own flag only.

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event.h"
#include "platform/render/image.h"

namespace snowy {

struct UiPackage;
class UiNode;

enum class UiKind {
  component,
  button,
  text_field,
  text_input,
  loader,
  image,
  slider,
  list,
  graph,
  group
};

// "component", "button", "text_field", "text_input", "loader", "image", "slider", "list",
// "graph", "group" (the names of the package format).
std::string_view ui_kind_name(UiKind kind);
std::optional<UiKind> ui_kind_from_name(std::string_view name);

enum class TextAlign { left, center, right };
enum class VerticalAlign { top, middle, bottom };
enum class IconFit { contain, stretch };
enum class GraphShape { rect, ellipse };
enum class ListLayout { column, row };

// How a node looks. Lengths in design pixels.
struct UiStyle {
  std::optional<Rgba> fill;         // box colour; none: the box is not painted
  std::optional<Rgba> fill_bottom;  // with fill: a vertical gradient from fill (top) to this
  std::optional<Rgba> stroke;       // border colour
  float stroke_width = 2;
  float radius = 0;  // corner radius of the box
  GraphShape shape = GraphShape::rect;
  Rgba color{51, 51, 51, 255};  // text colour
  float font_size = 28;
  bool bold = false;
  bool wrap = false;  // break lines at the box width (otherwise only at '\n')
  TextAlign align = TextAlign::left;
  VerticalAlign valign = VerticalAlign::middle;
  std::optional<Rgba> outline;  // text outline
  float outline_width = 3;
  std::optional<Rgba> shadow;  // text drop shadow, 3 px down and right
  float padding = 0;           // inset of text and icon from the box edges
  IconFit icon_fit = IconFit::contain;
  std::optional<Rgba> accent;              // slider bar and knob ring; text input caret colour
  ListLayout layout = ListLayout::column;  // lists: how items are laid out
  float gap = 0;                           // lists: space between items
};

// Selected page of a named controller. Out-of-range indices are ignored (the page stays and
// set_selected_index returns false), so a bad index never hides a whole screen.
class Controller {
 public:
  Controller(std::string name, int page_count, int selected_index = 0);
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  const std::string& name() const { return name_; }
  int page_count() const { return page_count_; }
  int selected_index() const { return selected_; }
  bool set_selected_index(int index);
  // Listeners run after the page changed (not when it is set to the page it already has).
  [[nodiscard]] Connection connect_changed(std::function<void(int)> listener) {
    return changed_.connect(std::move(listener));
  }

 private:
  std::string name_;
  int page_count_;
  int selected_;
  Event<int> changed_;
};

// One keyed change of a transition: at `at` seconds the property of the target is set to `to`
// (or, when `until` > `at`, tweened linearly from `from` to `to` between the two times).
// Properties: visible, touchable, enabled (0/1), alpha, x, y, width, height, rotation, text.
struct TransitionStep {
  double at = 0;
  double until = -1;
  std::string target;  // dot path from the transition's owner; "" is the owner itself
  std::string property;
  double from = 0, to = 0;
  std::string text;  // for property "text"
};

// A named animation of a component. play() starts it from the beginning (also while it plays);
// advance() moves it on by elapsed seconds and stops it at its end, applying every step it
// passes; stop() stops it where it is, and steps not reached yet are not applied. A transition
// of no duration is over as soon as it is played.
class Transition {
 public:
  Transition(UiNode& owner, std::string name, double duration_seconds);
  Transition(const Transition&) = delete;
  Transition& operator=(const Transition&) = delete;

  const std::string& name() const { return name_; }
  double duration() const { return duration_; }
  bool playing() const { return playing_; }
  double elapsed() const { return elapsed_; }  // seconds since play(), up to the duration
  bool autoplay = false;                       // the panel plays it when the package is loaded

  void add_step(TransitionStep step) { steps_.push_back(std::move(step)); }
  const std::vector<TransitionStep>& steps() const { return steps_; }

  void play();
  void stop() { playing_ = false; }
  void advance(double seconds);

 private:
  void apply_span(double from_time, double to_time, bool include_start);
  UiNode& owner_;
  std::string name_;
  double duration_;
  double elapsed_ = 0;
  bool playing_ = false;
  std::vector<TransitionStep> steps_;
};

// Shows the node only while the named controller of an enclosing component (the nearest
// ancestor that has a controller of that name) is on one of the pages.
struct PageBinding {
  std::string controller;
  std::vector<int> pages;
};

// What a click does by itself, before the handlers bound by code run: switch a controller (the
// node's own, else the nearest ancestor's of that name) to a page or to its next page (wrapping),
// play a transition found the same way, or ask for a scene (a build index written as digits, or a
// scene name) through the root's scene opener.
struct ClickAction {
  std::string controller;
  int page = 0;
  bool next_page = false;
  std::string play;
  std::string open_scene;
};

class UiNode {
 public:
  UiNode(UiKind kind, std::string name);
  UiNode(const UiNode&) = delete;
  UiNode& operator=(const UiNode&) = delete;
  ~UiNode();

  UiKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  UiNode* parent() const { return parent_; }
  UiNode& root();
  const UiNode& root() const;

  // --- Geometry (design pixels, relative to the parent) --------------------------------------
  float x() const { return x_; }
  float y() const { return y_; }
  float width() const { return width_; }
  float height() const { return height_; }
  float rotation() const { return rotation_; }
  void set_position(float x, float y);
  void set_x(float x) { set_position(x, y_); }
  void set_y(float y) { set_position(x_, y); }
  void set_size(float width, float height);  // negative sizes read as 0
  void set_width(float width) { set_size(width, height_); }
  void set_height(float height) { set_size(width_, height); }
  void set_rotation(float degrees) { rotation_ = std::isfinite(degrees) ? degrees : 0; }

  // --- State ---------------------------------------------------------------------------------
  bool visible() const { return visible_; }  // own flag only
  void set_visible(bool visible) { visible_ = visible; }
  bool shown() const;
  // Page bindings of this node alone hold (see shown()).
  bool on_active_pages() const;
  bool touchable() const { return touchable_; }
  void set_touchable(bool touchable) { touchable_ = touchable; }
  // Not enabled: drawn greyed, and neither it nor anything inside it takes clicks.
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  float alpha() const { return alpha_; }
  void set_alpha(float alpha);  // clamped to 0..1
  // Shown, and touchable and enabled along with every ancestor: a click would reach it.
  bool clickable() const;

  UiStyle& style() { return style_; }
  const UiStyle& style() const { return style_; }

  // --- Content -------------------------------------------------------------------------------
  const std::string& text() const { return text_; }
  // For text inputs this is the user's typing: change listeners run when the text changes.
  void set_text(std::string text);
  // Text inputs: the most characters (Unicode code points) that typing leaves in the input;
  // 0, the default, for no bound. What a program sets with set_text is not cut.
  std::size_t max_length() const { return max_length_; }
  void set_max_length(std::size_t characters) { max_length_ = characters; }
  const std::string& placeholder() const { return placeholder_; }  // text inputs, while empty
  void set_placeholder(std::string text) { placeholder_ = std::move(text); }
  const std::string& icon() const { return icon_; }  // "ui://..." address, or ""
  // A node with a loader child named "icon" shows its icon through that loader: setting the icon
  // sets the loader's url too, and the node itself does not draw it.
  void set_icon(std::string address);
  UiNode* icon_loader() const;
  const std::string& url() const { return url_; }  // loaders: what they show
  void set_url(std::string address) { url_ = std::move(address); }
  // Click sound of a button (an address) and its volume scale 0..1. A click that happens hands
  // them to the click-sound player of the tree's root (set by whoever plays sounds; the panel
  // sets it from the world's media); without one the toolkit only keeps them.
  const std::string& sound() const { return sound_; }
  void set_sound(std::string address) { sound_ = std::move(address); }
  float sound_volume() const { return sound_volume_; }
  void set_sound_volume(float volume) { sound_volume_ = volume; }
  using ClickSoundPlayer = std::function<void(const std::string& address, float volume_scale)>;
  void set_click_sound_player(ClickSoundPlayer player) { click_sound_player_ = std::move(player); }

  // --- Sliders -------------------------------------------------------------------------------
  double value() const { return value_; }
  double min_value() const { return min_; }
  double max_value() const { return max_; }
  // Clamps to min..max; change listeners run when the value changes.
  void set_value(double value);
  // Sets the range (swapped when given backwards) and clamps the value into it.
  void set_range(double min_value, double max_value);

  // Change listeners (sliders, text inputs).
  [[nodiscard]] Connection connect_change(std::function<void()> listener) {
    return changed_.connect(std::move(listener));
  }
  void add_change(std::function<void()> listener) { changed_.add_listener(std::move(listener)); }

  // --- As a user would: only when clickable() ------------------------------------------------
  // Runs the click actions of the package, then the click handlers in binding order. Returns
  // whether the click happened (false for a hidden, untouchable or greyed node).
  bool click();
  // set_text of a text input when clickable, cut to its max_length() characters.
  bool type_text(std::string text);
  bool slide(double value);  // set_value of a slider when clickable
  // Click handlers run for every click that happens, in the order they were bound, while their
  // connection lives. Screen controllers bind through UiScreen::on_click, which keeps the
  // connection for the controller's life.
  [[nodiscard]] Connection connect_click(std::function<void()> handler) {
    return clicked_.connect(std::move(handler));
  }
  void add_click_action(ClickAction action) { click_actions_.push_back(std::move(action)); }
  const std::vector<ClickAction>& click_actions() const { return click_actions_; }
  // Reacts to clicks at all: a button, or a node with click handlers or actions.
  bool reacts_to_clicks() const;

  // --- Children ------------------------------------------------------------------------------
  UiNode& add_child(std::unique_ptr<UiNode> child);
  // Removes and returns a child (nullptr when it is not a direct child of this node).
  std::unique_ptr<UiNode> remove_child(UiNode& child);
  const std::vector<std::unique_ptr<UiNode>>& children() const { return children_; }
  UiNode* child(std::string_view name) const;
  UiNode* find(std::string_view dot_path) const;
  UiNode* find_descendant(std::string_view name) const;

  // Lists: the items are the children, laid out in order (column or row, style gap). Adding or
  // removing an item lays them out again; so does layout_items().
  size_t item_count() const { return children_.size(); }
  UiNode* item(size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
  }
  UiNode& add_item(std::unique_ptr<UiNode> item);
  void layout_items();

  // --- Controllers, transitions, page bindings -----------------------------------------------
  Controller& add_controller(std::string name, int page_count, int selected_index = 0);
  Controller* controller(std::string_view name) const;  // own controllers only
  const std::vector<std::unique_ptr<Controller>>& controllers() const { return controllers_; }
  // The controller of that name on this node or the nearest ancestor that has one.
  Controller* find_controller_upward(std::string_view name) const;

  Transition& add_transition(std::string name, double duration_seconds);
  Transition* transition(std::string_view name) const;  // own transitions only
  Transition* find_transition_upward(std::string_view name) const;
  const std::vector<std::unique_ptr<Transition>>& transitions() const { return transitions_; }
  // Advances every transition of this subtree by elapsed seconds.
  void advance(double seconds);

  void bind_to_pages(PageBinding binding) { bindings_.push_back(std::move(binding)); }
  const std::vector<PageBinding>& page_bindings() const { return bindings_; }

  // Sets a property by name, as transitions do; false for an unknown property.
  bool set_property(std::string_view property, double value, const std::string& text = {});

  // Who opens the scenes that click actions ask for (set on the root by whoever puts the tree on
  // the screen); without one such actions do nothing.
  void set_scene_opener(std::function<void(const std::string&)> opener) {
    scene_opener_ = std::move(opener);
  }

  // The package the tree was loaded from (set on the root by the loader; nullptr otherwise).
  const UiPackage* package() const;
  std::shared_ptr<const UiPackage> shared_package() const { return root().package_; }
  void set_package(std::shared_ptr<const UiPackage> package) { package_ = std::move(package); }

 private:
  UiKind kind_;
  std::string name_;
  UiNode* parent_ = nullptr;
  float x_ = 0, y_ = 0, width_ = 0, height_ = 0, rotation_ = 0, alpha_ = 1;
  bool visible_ = true, touchable_ = true, enabled_ = true;
  UiStyle style_;
  std::string text_, placeholder_, icon_, url_, sound_;
  std::size_t max_length_ = 0;
  float sound_volume_ = 1;
  double value_ = 0, min_ = 0, max_ = 100;
  std::vector<std::unique_ptr<UiNode>> children_;
  std::vector<std::unique_ptr<Controller>> controllers_;
  std::vector<std::unique_ptr<Transition>> transitions_;
  std::vector<PageBinding> bindings_;
  std::vector<ClickAction> click_actions_;
  Event<> clicked_;
  Event<> changed_;
  std::shared_ptr<const UiPackage> package_;
  std::function<void(const std::string&)> scene_opener_;
  ClickSoundPlayer click_sound_player_;  // the root's is used
};

}  // namespace snowy
