#pragma once
// UiScreen: how a screen controller takes hold of its screen. The controller sits on the object
// that carries the screen's UiPanel and keeps one UiScreen; through it it
//   - opens the screen: takes the panel's tree, or logs at error level that the package is
//     missing (with the panel's reason) when there is none;
//   - lays it out for its design size (the panel's content scale);
//   - finds children by name: a dot path from the root (each step a child, see UiNode::child),
//     else, for a name the path does not reach, the first node of that name anywhere below the
//     root, depth first. A name the package lacks is logged once at warning level, however often
//     it is asked for, and the lookup returns nullptr;
//   - binds clicks for the controller's life: the handler is cut when the controller is
//     destroyed, so a click after that (the simulator's, a test's, a touch) runs nothing of it.
// Clicks reach the handlers through UiNode::click, the one path of touches, the simulator and
// tests.
//
// Ownership: the panel owns the tree; the UiScreen holds the panel weakly and the owner by
// reference (it is a member of the owner, so the owner outlives it).

#include <concepts>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"

namespace snowy {

// The size a screen package is designed for, and how it is fitted to the device's screen.
struct DesignSize {
  float width = 0, height = 0;
  MatchMode mode = MatchMode::width_or_height;
};

// The app's screens are designed for a 750 x 1334 portrait phone; the intro lies on its side.
inline constexpr DesignSize kPortraitDesign{750, 1334, MatchMode::width_or_height};
inline constexpr DesignSize kLandscapeDesign{1334, 750, MatchMode::width_or_height};

class UiScreen {
 public:
  // The owner's class name (its kClassName) starts the screen's log lines; an owner without one
  // is named by its object.
  template <std::derived_from<Component> Owner>
  explicit UiScreen(Owner& owner) : owner_(owner) {
    if constexpr (requires { Owner::kClassName; }) owner_name_ = Owner::kClassName;
  }
  UiScreen(const UiScreen&) = delete;
  UiScreen& operator=(const UiScreen&) = delete;

  // Takes the tree of the UiPanel on the owner's object. Without one (no panel, or a package
  // that did not load) logs "<owner>: the screen package is missing" at error level, followed
  // by the panel's reason in brackets when it gave one, and returns false.
  // Requires: the owner is on an object of a World (called from awake or later).
  bool open();
  // The same with a panel the scene hands over, on this object or another one.
  bool open(UiPanel& panel);
  bool is_open() const { return root() != nullptr; }

  // The tree's root; nullptr before open() succeeded or once the panel is gone.
  UiNode* root() const;
  UiPanel* panel() const { return panel_.get(); }

  // Sets the panel's content scale for the design size; nothing when the screen is not open.
  void lay_out(DesignSize size);

  // The node of that name (see the top of this file); nullptr, logged once, when the package
  // lacks it. nullptr without a log while the screen is not open.
  UiNode* find(std::string_view name) const;
  // The root's own controller or transition of that name; a missing one is logged once, too.
  Controller* controller(std::string_view name) const;
  Transition* transition(std::string_view name) const;

  // Binds `handler` to the clicks of the named node for the owner's life. Returns the node, or
  // nullptr (logged once) when the package lacks it.
  UiNode* on_click(std::string_view name, std::function<void()> handler);
  // The same for a node already in hand (a list item, a node found once for several uses).
  void on_click(UiNode& node, std::function<void()> handler);

 private:
  bool check_open();
  void report_missing(std::string_view what, std::string_view name) const;
  std::string owner_name() const;

  Component& owner_;
  std::string owner_name_;
  Ref<UiPanel> panel_;
  mutable std::set<std::string, std::less<>> reported_;  // what was logged missing
};

}  // namespace snowy
