// Screen package format (JSON, UTF-8).
//
// The file is one object, the root component:
//   "package"      name of the package (default: the file name without ".json")
//   "width", "height"   the design size (the root's size)
//   "pictures"     {"ui://...": picture, ...}: what "ui://" addresses of icons and loaders show
//   every node key below except "kind", "name", "x", "y"
//
// A node is an object:
//   "kind"       component | button | text_field | text_input | loader | image | slider | list |
//                graph | group                                                      (required)
//   "name"       text (required; the app finds nodes by it, so names it looks up are unique
//                within their component: groups do not open a scope of their own)
//   "x", "y", "width", "height"   design pixels relative to the parent (default 0)
//   "rotation"   degrees, clockwise about the top-left corner
//   "visible", "touchable", "enabled"   booleans (default true); "alpha" 0..1
//   "text", "placeholder" (text inputs), "icon", "url" (loaders), "sound" (click sound address)
//   "sound_volume"   volume scale of the click sound (default 1)
//   "value", "min", "max"   sliders (default 0, 0, 100)
//   look: "fill", "fill_bottom" (vertical gradient), "stroke", "color" (text), "outline",
//         "shadow", "accent": colours "#rgb", "#rrggbb", "#rrggbbaa";
//         "stroke_width", "radius", "font_size", "outline_width", "padding", "gap": numbers;
//         "bold", "wrap": booleans; "shape": rect | ellipse; "align": left | center | right;
//         "valign": top | middle | bottom; "icon_fit": contain | stretch; "layout": column | row
//   "pages"        {"controller": NAME, "show": [page, ...]}, or an array of such bindings that
//                  must all hold: shown only while the controller of an enclosing component
//                  is on one of those pages
//   "controllers"  [{"name": NAME, "pages": COUNT, "selected": INDEX}]
//   "transitions"  [{"name": NAME, "duration": SECONDS, "autoplay": BOOL, "steps": [STEP]}]
//                  STEP: {"at": SECONDS, "until": SECONDS (tweens), "target": DOT PATH from the
//                  transition's node ("" or absent: the node itself), and one property:
//                  "visible" | "touchable" | "enabled": bool; "alpha" | "x" | "y" | "width" |
//                  "height" | "rotation": number, or [from, to] with "until"; "text": text}
//   "on_click"     [{"controller": NAME, "page": INDEX | "next"} | {"play": TRANSITION} |
//                  {"open_scene": SCENE}] (SCENE a build index written as digits, or a name)
//   "children"     [node, ...] (the items of a list)
//
// A picture is {"file": "images/x.png"} (relative to the package's folder, no ".."), a built-in
// {"shape": NAME, "color": C, "color2": C} (see ui_builtin_shapes.h), or a vector drawing
// {"size": [W, H], "shapes": [SHAPE]} where SHAPE is one of {"rect": [x, y, w, h], "radius": R},
// {"ellipse": [cx, cy, rx, ry]}, {"polygon": [x, y, ...]}, {"line": [x, y, ...], "width": W},
// each with "fill", "fill_bottom", "stroke", "stroke_width" (lines use "stroke" or "fill").
//
// Unknown keys are errors, so that a misspelt key does not silently do nothing.

#include "platform/ui/ui_package.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <type_traits>

#include "platform/ui/ui_builtin_shapes.h"
#include "platform/ui/ui_package_diagnostics.h"

namespace snowy {
namespace {

using nlohmann::json;
// This is 16 MiB (16777216 bytes); a file of exactly that size still loads. Only
// load_screen_package applies the limit, before it reads the file, so text handed straight to
// parse_screen_package is not measured.
constexpr size_t kMaxFileBytes = 16u << 20;
// The limit is tested on the raw text before the JSON is parsed. As fill_node(), node() and
// check_references() recurse once per node level, it also bounds their recursion, at about 100
// nested nodes.
constexpr int kMaxDepth = 200;  // JSON nesting (a node takes two levels: object and children)

// Every key a nested node may carry. A new key has to be added here and also read in node(),
// fill_node() or a helper they call: read but not listed, it is refused as unknown; listed but not
// read, it is accepted and does nothing.
const std::set<std::string, std::less<>> kNodeKeys = {"kind",
                                                      "name",
                                                      "x",
                                                      "y",
                                                      "width",
                                                      "height",
                                                      "rotation",
                                                      "visible",
                                                      "touchable",
                                                      "enabled",
                                                      "alpha",
                                                      "text",
                                                      "placeholder",
                                                      "icon",
                                                      "url",
                                                      "sound",
                                                      "sound_volume",
                                                      "value",
                                                      "min",
                                                      "max",
                                                      "fill",
                                                      "fill_bottom",
                                                      "stroke",
                                                      "color",
                                                      "outline",
                                                      "shadow",
                                                      "accent",
                                                      "stroke_width",
                                                      "radius",
                                                      "font_size",
                                                      "outline_width",
                                                      "padding",
                                                      "gap",
                                                      "bold",
                                                      "wrap",
                                                      "shape",
                                                      "align",
                                                      "valign",
                                                      "icon_fit",
                                                      "layout",
                                                      "pages",
                                                      "controllers",
                                                      "transitions",
                                                      "on_click",
                                                      "children"};
// Accepted in addition to kNodeKeys, but only by root(); on a nested node either one is an unknown
// key.
const std::set<std::string, std::less<>> kRootOnlyKeys = {"package", "pictures"};
// The keys that may name the property of a step. step() treats a name as a number unless its flag
// test or its "text" branch picks it out, so a new property that is not numeric needs a branch
// there too.
const std::set<std::string, std::less<>> kStepProperties = {
    "visible", "touchable", "enabled", "alpha", "x", "y", "width", "height", "rotation", "text"};

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Turns the parsed JSON of one package into a tree of UiNodes, in two passes. root() reads the
// pictures, then builds the nodes top down through fill_node() and node(), which call each other
// for the children; check_references() then walks the finished tree and resolves names that could
// not be looked up while it was being built. Each helper reports a problem through fail() and
// returns false or nullptr, which its callers pass straight up, so the half-built tree is
// destroyed on the way out. The error is not cleared between calls, so each package gets a Parser
// of its own.
class Parser {
 public:
  explicit Parser(std::string directory) : directory_(std::move(directory)) {}

  // Stays empty until something fails and then keeps the first problem. parse_screen_package puts
  // the source name in front of it.
  std::string error;  // "<where>: <problem>"

  // The package must already exist, as it is filled in while the JSON is read. After a nullptr
  // result it may hold a name and some of the pictures, so the caller should drop it.
  std::unique_ptr<UiNode> root(const json& j, std::string default_name,
                               std::shared_ptr<UiPackage>& package) {
    if (!j.is_object()) return fail("the package", "must be a JSON object");
    std::string name = std::move(default_name);
    // An absent "package" key leaves the default name in place, because text() does not touch its
    // output then.
    if (!text(j, "package", "the package", name)) return nullptr;
    auto node = std::make_unique<UiNode>(UiKind::component, name);
    package->name = name;
    if (auto it = j.find("pictures"); it != j.end())
      if (!pictures(*it, *package)) return nullptr;
    for (auto& [key, value] : j.items())
      if (!kNodeKeys.count(key) && !kRootOnlyKeys.count(key))
        return fail("the package", "unknown key " + in_quotes(key));
    // These four are in kNodeKeys, so the loop above lets them through and they need a refusal of
    // their own. The root's kind is fixed, its name comes from "package" and its position stays at
    // 0, 0.
    for (const char* k : {"kind", "name", "x", "y"})
      if (j.contains(k)) return fail("the package", "the root takes no " + in_quotes(k));
    // The text "the root" is more than a label: where_of() and fill_node() compare against it, and
    // parse_screen_package passes the same text to check_references(). Change it in all of these
    // places together.
    if (!fill_node(j, *node, "the root", 0)) return nullptr;
    return node;
  }

  // After the whole tree exists: page bindings, click actions and transition targets resolve.
  bool check_references(const UiNode& n, const std::string& where) {
    for (const PageBinding& b : n.page_bindings()) {
      // The search starts at the parent because a binding refers to an enclosing component, so a
      // controller on the node itself does not count. The root has no parent, so a "pages" key on
      // it always ends in this error.
      Controller* c = n.parent() ? n.parent()->find_controller_upward(b.controller) : nullptr;
      if (!c)
        return fail_bool(
            where, "pages: no enclosing component has a controller " + in_quotes(b.controller));
      // A controller with 3 pages accepts 0, 1 and 2. A page number too large for pages() to keep
      // arrives here as -1 and is refused as well.
      for (int p : b.pages)
        if (p < 0 || p >= c->page_count())
          return fail_bool(where, "pages: page " + std::to_string(p) +
                                      " out of range (controller " + in_quotes(b.controller) +
                                      " has " + std::to_string(c->page_count()) + " pages)");
    }
    // Unlike page bindings, click actions may use the node's own controllers and transitions, so
    // these lookups start at the node itself. The scene of an "open_scene" action is not checked
    // at load.
    for (const ClickAction& a : n.click_actions()) {
      if (!a.controller.empty()) {
        Controller* c = n.find_controller_upward(a.controller);
        if (!c) return fail_bool(where, "on_click: no controller " + in_quotes(a.controller));
        // With "next" the page field is left at its default and means nothing, so only explicit
        // page numbers are compared with the page count.
        if (!a.next_page && (a.page < 0 || a.page >= c->page_count()))
          return fail_bool(where, "on_click: page " + std::to_string(a.page) + " out of range");
      }
      if (!a.play.empty() && !n.find_transition_upward(a.play))
        return fail_bool(where, "on_click: no transition " + in_quotes(a.play));
    }
    // A transition is read before the children of its node exist, so its dot paths can be followed
    // only now. An empty target means the owner and needs no lookup.
    for (auto& t : n.transitions())
      for (const TransitionStep& s : t->steps())
        if (!s.target.empty() && !n.find(s.target))
          return fail_bool(
              where, "transition " + in_quotes(t->name()) + ": no target " + in_quotes(s.target));
    // The path grows by one name per level, so an error deep in the tree names the full way to the
    // node. The first failure ends the walk.
    for (auto& c : n.children())
      if (!check_references(*c, where_of(where, c->name()))) return false;
    return true;
  }

 private:
  // Always returns nullptr, so code that builds a node can report and leave in one statement. A
  // later problem never replaces the first one, which is the one closest to the cause.
  std::unique_ptr<UiNode> fail(const std::string& where, const std::string& problem) {
    if (error.empty()) error = where + ": " + problem;
    return nullptr;
  }
  // The same report for helpers that return bool; the result is always false.
  bool fail_bool(const std::string& where, const std::string& problem) {
    fail(where, problem);
    return false;
  }
  // Builds the location text for messages. A child of the root gives node "panel"; a child "title"
  // of that gives node "panel.title", made by cutting off the closing quote and adding the name
  // and a new quote. The parent text must therefore be "the root" or an earlier result of this
  // function.
  static std::string where_of(const std::string& parent_where, const std::string& name) {
    if (parent_where == "the root") return "node " + in_quotes(name);
    return parent_where.substr(0, parent_where.size() - 1) + "." + name + "\"";
  }

  // --- Typed getters: absent keys leave `out` alone; a wrong type is an error --------------
  bool number(const json& j, const char* key, const std::string& where, double& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    // The type is tested before get<double>() because nlohmann's get throws on a value of the
    // wrong type, and nothing here catches it. The other getters keep the same order.
    if (!it->is_number()) return fail_bool(where, in_quotes(key) + " must be a number");
    out = it->get<double>();
    if (!std::isfinite(out)) return fail_bool(where, in_quotes(key) + " must be finite");
    return true;
  }
  // Overload for float fields. The current value goes in as the default, so an absent key hands it
  // back unchanged, and magnitudes above 1e7 are refused. Fields held as double, such as step
  // times, durations and slider values, use the overload above and have no such limit.
  bool number(const json& j, const char* key, const std::string& where, float& out) {
    double d = out;
    if (!number(j, key, where, d)) return false;
    if (std::fabs(d) > 1e7) return fail_bool(where, in_quotes(key) + " is out of range");
    out = static_cast<float>(d);
    return true;
  }
  bool non_negative(const json& j, const char* key, const std::string& where, float& out) {
    if (!number(j, key, where, out)) return false;
    // Zero passes. The value has already been written to the output at this point, which does no
    // harm because callers give up on false.
    if (out < 0) return fail_bool(where, in_quotes(key) + " must not be negative");
    return true;
  }
  bool integer(const json& j, const char* key, const std::string& where, int& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    // A number written as 3.0 is refused, since nlohmann stores it as floating point. The limit of
    // a million either way keeps the cast to int below exact.
    if (!it->is_number_integer() || it->get<int64_t>() < -1000000 || it->get<int64_t>() > 1000000)
      return fail_bool(where, in_quotes(key) + " must be a whole number");
    out = static_cast<int>(it->get<int64_t>());
    return true;
  }
  bool boolean(const json& j, const char* key, const std::string& where, bool& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_boolean()) return fail_bool(where, in_quotes(key) + " must be true or false");
    out = it->get<bool>();
    return true;
  }
  bool text(const json& j, const char* key, const std::string& where, std::string& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string()) return fail_bool(where, in_quotes(key) + " must be text");
    out = it->get<std::string>();
    return true;
  }
  // For colours that may be missing altogether. An absent key leaves the output as it is, so "no
  // colour" is expressed by leaving the key out; a JSON null is an error like any other value that
  // is not text.
  bool color(const json& j, const char* key, const std::string& where, std::optional<Rgba>& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    // A value that is not text becomes nullopt without reaching parse_color, so it shares one
    // message with text that is not a colour.
    std::optional<Rgba> c = it->is_string() ? parse_color(it->get<std::string>()) : std::nullopt;
    if (!c) return fail_bool(where, in_quotes(key) + " must be a colour like \"#rrggbb\"");
    out = c;
    return true;
  }
  // For colours that always have a value, such as the text colour. Reading into an empty optional
  // first tells an absent key from a given one, so the default survives when the key is missing.
  bool color(const json& j, const char* key, const std::string& where, Rgba& out) {
    std::optional<Rgba> c;
    if (!color(j, key, where, c)) return false;
    if (c) out = *c;
    return true;
  }
  // Maps text to an enum value by exact, case-sensitive comparison. type_identity_t keeps the
  // options out of template deduction: E comes from the output argument alone, because the
  // compiler cannot deduce it from nested braces such as {{"rect", GraphShape::rect}, ...}.
  template <class E>
  bool choice(const json& j, const char* key, const std::string& where,
              std::type_identity_t<std::initializer_list<std::pair<const char*, E>>> options,
              E& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (it->is_string())
      for (auto& [n, v] : options)
        if (it->get<std::string>() == n) {
          out = v;
          return true;
        }
    // Reached by text that matches no option and by values that are not text. The message lists
    // the options in the order given, for example "shape" must be one of rect, ellipse.
    std::string names;
    for (auto& [n, v] : options) names += (names.empty() ? "" : ", ") + std::string(n);
    return fail_bool(where, in_quotes(key) + " must be one of " + names);
  }
  // Takes the array itself, not the object that holds it; the key serves only for messages. Values
  // are appended to whatever the output already holds, and an empty array passes, so the callers
  // check the count.
  bool numbers(const json& j, const std::string& where, const char* key, std::vector<float>& out) {
    if (!j.is_array()) return fail_bool(where, in_quotes(key) + " must be an array of numbers");
    for (auto& v : j) {
      if (!v.is_number() || !std::isfinite(v.get<double>()) || std::fabs(v.get<double>()) > 1e7)
        return fail_bool(where, in_quotes(key) + " must be an array of numbers");
      out.push_back(v.get<float>());
    }
    return true;
  }

  // --- Nodes ---------------------------------------------------------------------------------
  std::unique_ptr<UiNode> node(const json& j, const std::string& where_if_unnamed,
                               const std::string& parent_where, int depth) {
    // The name is read before anything else so that every later message can say which node it
    // means. Until it is known, messages use the caller's text, such as children[2] of node
    // "panel".
    if (!j.is_object()) return fail(where_if_unnamed, "a node must be a JSON object");
    auto name_it = j.find("name");
    if (name_it == j.end()) return fail(where_if_unnamed, "missing name");
    if (!name_it->is_string()) return fail(where_if_unnamed, "\"name\" must be text");
    std::string name = name_it->get<std::string>();
    std::string where = where_of(parent_where, name);
    auto kind_it = j.find("kind");
    if (kind_it == j.end()) return fail(where, "missing kind");
    std::optional<UiKind> kind =
        kind_it->is_string() ? ui_kind_from_name(kind_it->get<std::string>()) : std::nullopt;
    // A kind that is not text is shown as its JSON, so "kind": 3 reports unknown kind 3.
    if (!kind)
      return fail(where,
                  "unknown kind " + (kind_it->is_string() ? in_quotes(kind_it->get<std::string>())
                                                          : kind_it->dump()));
    // Keys are checked before the values are read, so a misspelt key is reported ahead of a bad
    // value in the same node.
    for (auto& [key, value] : j.items())
      if (!kNodeKeys.count(key)) return fail(where, "unknown key " + in_quotes(key));
    auto n = std::make_unique<UiNode>(*kind, name);
    // The position is read here and not in fill_node() because root() uses that function too, and
    // the root takes no "x" or "y".
    float x = 0, y = 0;
    if (!number(j, "x", where, x) || !number(j, "y", where, y)) return nullptr;
    n->set_position(x, y);
    if (!fill_node(j, *n, where, depth)) return nullptr;
    return n;
  }

  // Reads everything the root and nested nodes have in common. Absent keys are not skipped: their
  // defaults are written to the node through the setters. After false the node is only partly
  // filled and the caller discards it.
  bool fill_node(const json& j, UiNode& n, const std::string& where, int depth) {
    float w = 0, h = 0, rotation = 0, alpha = 1, volume = 1;
    if (!non_negative(j, "width", where, w) || !non_negative(j, "height", where, h) ||
        !number(j, "rotation", where, rotation) || !number(j, "alpha", where, alpha) ||
        !number(j, "sound_volume", where, volume))
      return false;
    // set_alpha clamps to 0..1, so without this test an alpha of 1.5 would quietly become 1 and
    // the mistake in the package would go unnoticed.
    if (alpha < 0 || alpha > 1) return fail_bool(where, "\"alpha\" must be between 0 and 1");
    n.set_size(w, h);
    n.set_rotation(rotation);
    n.set_alpha(alpha);
    n.set_sound_volume(volume);
    bool visible = true, touchable = true, enabled = true;
    if (!boolean(j, "visible", where, visible) || !boolean(j, "touchable", where, touchable) ||
        !boolean(j, "enabled", where, enabled))
      return false;
    n.set_visible(visible);
    n.set_touchable(touchable);
    n.set_enabled(enabled);
    std::string s;
    if (!text(j, "text", where, s)) return false;
    n.set_text(s);
    // The four setters share one signature, a single std::string by value, which is what allows
    // their member pointers to sit in one list. A setter runs even when its key is absent, and
    // then gets an empty string.
    for (auto [key, setter] :
         {std::pair{"placeholder", &UiNode::set_placeholder}, std::pair{"icon", &UiNode::set_icon},
          std::pair{"url", &UiNode::set_url}, std::pair{"sound", &UiNode::set_sound}}) {
      std::string v;
      if (!text(j, key, where, v)) return false;
      (n.*setter)(std::move(v));
    }
    // Read for every kind of node, not only sliders. The starting values are the defaults of the
    // format, so a "min" of 200 without a "max" fails the check below against the default 100.
    double value = 0, lo = 0, hi = 100;
    if (!number(j, "value", where, value) || !number(j, "min", where, lo) ||
        !number(j, "max", where, hi))
      return false;
    // set_range would swap a backwards range without a word; in a package it counts as a mistake
    // and is refused.
    if (lo > hi) return fail_bool(where, "\"min\" is above \"max\"");
    // The range has to be set before the value, because set_value clamps to the current range.
    // With "max": 200 and "value": 150, the other order would cut the value to 100, the default
    // maximum. A value outside its own range is clamped, not reported: 250 here becomes 200.
    n.set_range(lo, hi);
    n.set_value(value);
    if (!style(j, n.style(), where)) return false;
    // These four may run in any order: they only record names, and check_references() resolves
    // them once the tree is complete.
    if (!controllers(j, n, where) || !transitions(j, n, where) || !pages(j, n, where) ||
        !on_click(j, n, where))
      return false;
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) return fail_bool(where, "\"children\" must be an array");
      for (size_t i = 0; i < it->size(); ++i) {
        // Names a child by its position until node() has found its name.
        std::string unnamed = "children[" + std::to_string(i) + "] of " +
                              (where == "the root" ? std::string("the root") : where);
        // The child comes back complete with its own subtree and is attached only afterwards.
        // While it is being built it has no parent, so no lookup towards the root can work yet;
        // that is why references wait for check_references().
        auto c = node((*it)[i], unnamed, where, depth + 1);
        if (!c) return false;
        // Children are added in array order, which for a list is the order of its items.
        n.add_child(std::move(c));
      }
    }
    return true;
  }

  // Writes straight into the node's style, so absent keys keep the defaults of UiStyle. The chain
  // stops at the first bad key. Every look key is accepted on every kind of node. "gap" is the one
  // length here that may be negative.
  bool style(const json& j, UiStyle& st, const std::string& where) {
    return color(j, "fill", where, st.fill) && color(j, "fill_bottom", where, st.fill_bottom) &&
           color(j, "stroke", where, st.stroke) && color(j, "color", where, st.color) &&
           color(j, "outline", where, st.outline) && color(j, "shadow", where, st.shadow) &&
           color(j, "accent", where, st.accent) &&
           non_negative(j, "stroke_width", where, st.stroke_width) &&
           non_negative(j, "radius", where, st.radius) &&
           non_negative(j, "font_size", where, st.font_size) &&
           non_negative(j, "outline_width", where, st.outline_width) &&
           non_negative(j, "padding", where, st.padding) && number(j, "gap", where, st.gap) &&
           boolean(j, "bold", where, st.bold) && boolean(j, "wrap", where, st.wrap) &&
           choice(j, "shape", where, {{"rect", GraphShape::rect}, {"ellipse", GraphShape::ellipse}},
                  st.shape) &&
           choice(j, "align", where,
                  {{"left", TextAlign::left},
                   {"center", TextAlign::center},
                   {"right", TextAlign::right}},
                  st.align) &&
           choice(j, "valign", where,
                  {{"top", VerticalAlign::top},
                   {"middle", VerticalAlign::middle},
                   {"bottom", VerticalAlign::bottom}},
                  st.valign) &&
           choice(j, "icon_fit", where,
                  {{"contain", IconFit::contain}, {"stretch", IconFit::stretch}}, st.icon_fit) &&
           choice(j, "layout", where, {{"column", ListLayout::column}, {"row", ListLayout::row}},
                  st.layout) &&
           font_size_sane(st, where);
  }
  bool font_size_sane(const UiStyle& st, const std::string& where) {
    // non_negative() has already refused sizes below 0 but lets through anything up to 1e7; this
    // narrows the range to 0..1000, both ends included.
    if (st.font_size > 1000) return fail_bool(where, "\"font_size\" is out of range");
    return true;
  }

  bool controllers(const json& j, UiNode& n, const std::string& where) {
    auto it = j.find("controllers");
    if (it == j.end()) return true;
    if (!it->is_array()) return fail_bool(where, "\"controllers\" must be an array");
    for (auto& c : *it) {
      if (!c.is_object()) return fail_bool(where, "a controller must be an object");
      std::string name;
      // The count starts at -1 so that a missing "pages" key fails the same test as a count of 0
      // and gives the same message. A missing "selected" means page 0.
      int count = -1, selected = 0;
      if (!text(c, "name", where, name) || !integer(c, "pages", where, count) ||
          !integer(c, "selected", where, selected))
        return false;
      for (auto& [key, v] : c.items())
        if (key != "name" && key != "pages" && key != "selected")
          return fail_bool(where, "controller: unknown key " + in_quotes(key));
      if (name.empty()) return fail_bool(where, "a controller needs a name");
      if (count < 1 || count > 1000)
        return fail_bool(where, "controller " + in_quotes(name) + " needs \"pages\" (1 or more)");
      // With 3 pages the accepted indices are 0 to 2.
      if (selected < 0 || selected >= count)
        return fail_bool(where, "controller " + in_quotes(name) + ": \"selected\" out of range");
      // Only this node's own controllers are compared. An ancestor may have one of the same name;
      // lookups from this node downwards then find the nearer one.
      if (n.controller(name)) return fail_bool(where, "controller " + in_quotes(name) + " twice");
      n.add_controller(name, count, selected);
    }
    return true;
  }

  bool transitions(const json& j, UiNode& n, const std::string& where) {
    auto it = j.find("transitions");
    if (it == j.end()) return true;
    if (!it->is_array()) return fail_bool(where, "\"transitions\" must be an array");
    for (auto& t : *it) {
      if (!t.is_object()) return fail_bool(where, "a transition must be an object");
      std::string name;
      double duration = 0;
      bool autoplay = false;
      if (!text(t, "name", where, name) || !number(t, "duration", where, duration) ||
          !boolean(t, "autoplay", where, autoplay))
        return false;
      for (auto& [key, v] : t.items())
        if (key != "name" && key != "duration" && key != "autoplay" && key != "steps")
          return fail_bool(where, "transition: unknown key " + in_quotes(key));
      if (name.empty()) return fail_bool(where, "a transition needs a name");
      // A duration of 0 is allowed; the steps of such a transition can then only be at 0.
      if (duration < 0)
        return fail_bool(where, "transition " + in_quotes(name) + ": negative duration");
      if (n.transition(name)) return fail_bool(where, "transition " + in_quotes(name) + " twice");
      // The transition is added before its steps because step() checks their times against its
      // duration. The reference stays good while others are added, since the node holds its
      // transitions through unique_ptr.
      Transition& tr = n.add_transition(name, duration);
      tr.autoplay = autoplay;
      // Problems inside a step carry the transition's name as well as the node's.
      std::string tw = where + ": transition " + in_quotes(name);
      if (auto steps = t.find("steps"); steps != t.end()) {
        if (!steps->is_array()) return fail_bool(tw, "\"steps\" must be an array");
        for (auto& s : *steps)
          if (!step(s, tr, tw)) return false;
      }
    }
    return true;
  }

  bool step(const json& s, Transition& tr, const std::string& where) {
    if (!s.is_object()) return fail_bool(where, "a step must be an object");
    TransitionStep st;
    if (!number(s, "at", where, st.at) || !number(s, "until", where, st.until) ||
        !text(s, "target", where, st.target))
      return false;
    // "until" is compared only when the key is present, because its default of -1 would always
    // fail. In a transition of 2 seconds, 0.5 until 1.5 passes and 0.5 until 2.5 does not; "until"
    // equal to "at" is accepted.
    if (st.at < 0 || st.at > tr.duration() ||
        (s.contains("until") && (st.until < st.at || st.until > tr.duration())))
      return fail_bool(where, "step times must lie within 0 and the duration");
    // Counts the keys that name a property. If there are several, each overwrites the property
    // name of the one before, which does not matter because the check after the loop refuses the
    // step.
    int properties = 0;
    for (auto& [key, v] : s.items()) {
      if (key == "at" || key == "until" || key == "target") continue;
      if (!kStepProperties.count(key))
        return fail_bool(where, "step: unknown key " + in_quotes(key));
      ++properties;
      st.property = key;
      bool flag = key == "visible" || key == "touchable" || key == "enabled";
      if (key == "text") {
        if (!v.is_string()) return fail_bool(where, "step: \"text\" must be text");
        st.text = v.get<std::string>();
      } else if (flag) {
        if (!v.is_boolean())
          return fail_bool(where, "step: " + in_quotes(key) + " must be true or false");
        // Flags travel as 0 or 1 because a step holds its target value as a number.
        st.to = v.get<bool>() ? 1 : 0;
      } else if (v.is_array()) {
        // A pair needs "until", since without an end time there is nothing to tween over. The size
        // is tested first so that the two elements can be read.
        if (v.size() != 2 || !v[0].is_number() || !v[1].is_number() || !s.contains("until"))
          return fail_bool(where, "step: a tween is [from, to] with \"until\"");
        st.from = v[0].get<double>();
        st.to = v[1].get<double>();
      } else if (v.is_number()) {
        // A plain number fills only the end value; "from" stays 0 and must not be used, which the
        // reset of "until" below makes sure of.
        st.to = v.get<double>();
      } else {
        return fail_bool(where, "step: " + in_quotes(key) + " must be a number");
      }
    }
    if (properties != 1) return fail_bool(where, "a step sets exactly one property");
    // A step counts as a tween when "until" is later than "at", so "until" is dropped unless a
    // [from, to] pair was given. Without this, {"at": 1, "until": 2, "x": 10} would slide x from 0
    // to 10; as it is, x is set to 10 at second 1.
    if (!v_is_tween(s, st)) st.until = -1;
    tr.add_step(std::move(st));
    return true;
  }
  static bool v_is_tween(const json& s, const TransitionStep& st) {
    // The step is const here, and nlohmann's const operator[] requires the key to exist. So call
    // this only after the property name has been taken from this same object.
    return s.contains("until") && s[st.property].is_array();
  }

  bool pages(const json& j, UiNode& n, const std::string& where) {
    auto it = j.find("pages");
    if (it == j.end()) return true;
    // Reads one binding, so that the single object and the array form share the same checks.
    auto one = [&](const json& b) {
      if (!b.is_object())
        return fail_bool(where, "\"pages\" must be {\"controller\": ..., \"show\": [...]}");
      PageBinding binding;
      if (!text(b, "controller", where, binding.controller)) return false;
      for (auto& [key, v] : b.items())
        if (key != "controller" && key != "show")
          return fail_bool(where, "pages: unknown key " + in_quotes(key));
      auto show = b.find("show");
      // An empty "show" array is accepted. By the rule for page bindings no page can match it, so
      // such a node is never shown.
      if (binding.controller.empty() || show == b.end() || !show->is_array())
        return fail_bool(where, "\"pages\" needs \"controller\" and \"show\": [...]");
      for (auto& p : *show) {
        if (!p.is_number_integer()) return fail_bool(where, "pages: \"show\" holds page indices");
        int64_t v = p.get<int64_t>();
        // The value is read as 64 bits and anything outside -1..100000 is stored as -1, which
        // keeps the cast to int exact. For example, 5000000000 becomes -1 and check_references()
        // then refuses it, as no controller has a page -1.
        binding.pages.push_back(v < -1 || v > 100000 ? -1 : static_cast<int>(v));
      }
      n.bind_to_pages(std::move(binding));
      return true;
    };
    if (it->is_array()) {
      // Each entry becomes a separate binding on the node, and all of them must hold for it to be
      // shown.
      for (auto& b : *it)
        if (!one(b)) return false;
      return true;
    }
    return one(*it);
  }

  bool on_click(const json& j, UiNode& n, const std::string& where) {
    auto it = j.find("on_click");
    if (it == j.end()) return true;
    if (!it->is_array()) return fail_bool(where, "\"on_click\" must be an array");
    for (auto& a : *it) {
      if (!a.is_object()) return fail_bool(where, "an on_click action must be an object");
      ClickAction action;
      if (!text(a, "controller", where, action.controller) ||
          !text(a, "play", where, action.play) || !text(a, "open_scene", where, action.open_scene))
        return false;
      for (auto& [key, v] : a.items())
        if (key != "controller" && key != "page" && key != "play" && key != "open_scene")
          return fail_bool(where, "on_click: unknown key " + in_quotes(key));
      // An empty text counts as absent, so {"play": ""} is refused, and so is an action that names
      // both a controller and a transition.
      if (int(!action.controller.empty()) + int(!action.play.empty()) +
              int(!action.open_scene.empty()) !=
          1)
        return fail_bool(
            where, "an on_click action has one of \"controller\", \"play\" or \"open_scene\"");
      if (!action.controller.empty()) {
        auto page = a.find("page");
        if (page == a.end()) return fail_bool(where, "on_click: \"page\" is missing");
        // "next" is the only text accepted as a page; a page index written as text, such as "2",
        // is an error.
        if (page->is_string() && page->get<std::string>() == "next") {
          action.next_page = true;
        } else if (page->is_number_integer() && page->get<int64_t>() >= 0 &&
                   page->get<int64_t>() < 100000) {
          // The test above only keeps the number small enough for an int. Whether the controller
          // really has that page is decided by check_references(), since the controller may belong
          // to an ancestor.
          action.page = static_cast<int>(page->get<int64_t>());
        } else {
          return fail_bool(where, "on_click: \"page\" is a page index or \"next\"");
        }
      }
      // Actions keep the order of the array.
      n.add_click_action(std::move(action));
    }
    return true;
  }

  // --- Pictures ------------------------------------------------------------------------------
  bool pictures(const json& j, UiPackage& package) {
    const std::string where = "pictures";
    if (!j.is_object()) return fail_bool(where, "must be an object of \"ui://...\" addresses");
    for (auto& [address, p] : j.items()) {
      std::string pw = "picture " + in_quotes(address);
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (address.rfind("ui://", 0) != 0) return fail_bool(pw, "addresses start with \"ui://\"");
      if (!p.is_object()) return fail_bool(pw, "must be an object");
      UiPicture pic;
      for (auto& [key, v] : p.items())
        if (key != "file" && key != "shape" && key != "color" && key != "color2" && key != "size" &&
            key != "shapes")
          return fail_bool(pw, "unknown key " + in_quotes(key));
      // contains() gives a bool, and the three add up as 0 or 1 each; the sum must be exactly 1,
      // so neither none nor two of them pass.
      if (p.contains("file") + p.contains("shape") + p.contains("shapes") != 1)
        return fail_bool(pw, "needs exactly one of \"file\", \"shape\", \"shapes\"");
      std::string file;
      if (!text(p, "file", pw, file)) return false;
      if (p.contains("file")) {
        std::filesystem::path rel(file);
        // The path is compared part by part, so "a/../b.png" is refused while "a..b.png" is fine.
        // An absolute path has to be refused too, because joining it to the directory below would
        // replace the directory altogether.
        bool safe =
            !file.empty() && rel.is_relative() &&
            std::none_of(rel.begin(), rel.end(), [](const auto& part) { return part == ".."; });
        if (!safe) return fail_bool(pw, "\"file\" must be a path inside the package's folder");
        pic.file = (std::filesystem::path(directory_) / rel).string();
        std::error_code ec;
        // The error_code overload does not throw; a file that cannot be looked up is reported as
        // missing. The image itself is not opened here.
        if (!std::filesystem::is_regular_file(pic.file, ec))
          return fail_bool(pw, "no file " + in_quotes(pic.file));
      }
      if (p.contains("shape")) {
        std::string shape;
        // Both colours start as opaque white, which is what the built-in shape receives when a
        // colour key is absent.
        Rgba c1{255, 255, 255, 255}, c2{255, 255, 255, 255};
        if (!text(p, "shape", pw, shape) || !color(p, "color", pw, c1) ||
            !color(p, "color2", pw, c2))
          return false;
        auto shapes = builtin_shape(shape, c1, c2);
        if (!shapes) return fail_bool(pw, "unknown shape " + in_quotes(shape));
        pic.shapes = std::move(*shapes);
      }
      if (p.contains("shapes")) {
        // "size" may be left out, and the picture then keeps the default size of UiPicture.
        if (auto size = p.find("size"); size != p.end()) {
          std::vector<float> wh;
          if (!numbers(*size, pw, "size", wh)) return false;
          if (wh.size() != 2 || wh[0] <= 0 || wh[1] <= 0)
            return fail_bool(pw, "\"size\" is [width, height], both above 0");
          pic.width = wh[0];
          pic.height = wh[1];
        }
        if (!p["shapes"].is_array()) return fail_bool(pw, "\"shapes\" must be an array");
        // Shapes are stored in the order of the array.
        for (auto& s : p["shapes"]) {
          VectorShape shape;
          if (!vector_shape(s, pw, shape)) return false;
          pic.shapes.push_back(std::move(shape));
        }
      }
      package.pictures.emplace(address, std::move(pic));
    }
    return true;
  }

  bool vector_shape(const json& s, const std::string& where, VectorShape& out) {
    if (!s.is_object()) return fail_bool(where, "a shape must be an object");
    static const std::pair<const char*, VectorShape::Type> kTypes[] = {
        {"rect", VectorShape::Type::rect},
        {"ellipse", VectorShape::Type::ellipse},
        {"polygon", VectorShape::Type::polygon},
        {"line", VectorShape::Type::line}};
    // Every type key present is counted, and the coordinates of each are appended to the same
    // list. Mixed coordinates never get out, because any count other than 1 is refused right after
    // the loop.
    int types = 0;
    for (auto& [key, type] : kTypes) {
      if (!s.contains(key)) continue;
      ++types;
      out.type = type;
      if (!numbers(s[key], where, key, out.points)) return false;
    }
    if (types != 1) return fail_bool(where, "a shape is one of rect, ellipse, polygon, line");
    for (auto& [key, v] : s.items())
      if (key != "rect" && key != "ellipse" && key != "polygon" && key != "line" &&
          key != "radius" && key != "width" && key != "fill" && key != "fill_bottom" &&
          key != "stroke" && key != "stroke_width")
        return fail_bool(where, "shape: unknown key " + in_quotes(key));
    // A rect or an ellipse takes exactly 4 numbers. The others take x, y pairs: at least 3 points
    // (6 numbers) for a polygon and 2 points (4 numbers) for a line. Five numbers fail for every
    // type.
    size_t n = out.points.size();
    bool ok = (out.type == VectorShape::Type::rect || out.type == VectorShape::Type::ellipse)
                  ? n == 4
                  : (n % 2 == 0 && n >= (out.type == VectorShape::Type::polygon ? 6u : 4u));
    if (!ok) return fail_bool(where, "shape: wrong number of coordinates");
    // Keys that are absent leave the defaults of VectorShape as they are.
    return non_negative(s, "radius", where, out.radius) &&
           non_negative(s, "width", where, out.width) &&
           non_negative(s, "stroke_width", where, out.stroke_width) &&
           color(s, "fill", where, out.fill) && color(s, "fill_bottom", where, out.fill_bottom) &&
           color(s, "stroke", where, out.stroke);
  }

  // The folder that the "file" paths of pictures are joined to.
  std::string directory_;
};

}  // namespace

// Accepts 3, 6 or 8 hex digits after the '#', in either case, and gives nullopt for anything else,
// including a lone "#" and the four-digit form.
std::optional<Rgba> parse_color(std::string_view t) {
  if (t.empty() || t[0] != '#') return std::nullopt;
  t.remove_prefix(1);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // All digits are checked before any is used, so the arithmetic below never meets the -1 that
  // stands for a bad digit.
  for (char c : t)
    if (hex(c) < 0) return std::nullopt;
  // Multiplying by 17 doubles a digit: f is 15 and gives 255 (ff), 8 gives 136 (88). So "#f80"
  // equals "#ff8800".
  if (t.size() == 3)
    return Rgba{static_cast<uint8_t>(hex(t[0]) * 17), static_cast<uint8_t>(hex(t[1]) * 17),
                static_cast<uint8_t>(hex(t[2]) * 17), 255};
  if (t.size() != 6 && t.size() != 8) return std::nullopt;
  // Joins two digits into one byte: "3c" gives 3 * 16 + 12 = 60. The length check above guarantees
  // that the second digit exists for every index used below.
  auto byte = [&](size_t i) { return static_cast<uint8_t>(hex(t[i]) * 16 + hex(t[i + 1])); };
  return Rgba{byte(0), byte(2), byte(4), t.size() == 8 ? byte(6) : uint8_t{255}};
}

// Goes from text to a finished tree: nesting check, JSON parse, tree building, reference check.
// Each stage relies on the one before it, and the first to fail puts its message, prefixed with
// the source, into the result and returns without a root. The source is used for messages, the
// stored path and the default name; it is not opened here.
LoadedPackage parse_screen_package(std::string_view text, const std::string& source,
                                   const std::string& directory) {
  LoadedPackage out;
  size_t deep_at = 0;
  // On failure the function reports the offset where the limit was passed, which is turned into a
  // line and column for the message.
  if (!nesting_within_limit(text, kMaxDepth, deep_at)) {
    auto [line, col] = line_column(text, deep_at);
    out.error = source + ": nested too deeply at line " + std::to_string(line) + ", column " +
                std::to_string(col);
    return out;
  }
  json j;
  try {
    j = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    // Syntax errors, and numbers too large for a double (which are not parse_errors).
    out.error = source + ": invalid JSON at " + json_error_where(text, e);
    return out;
  }
  // "screens/menu.json" gives "menu", the package name used when the file does not state one.
  std::string stem = std::filesystem::path(source).stem().string();
  auto package = std::make_shared<UiPackage>();
  package->path = source;
  package->directory = directory;
  Parser parser(directory);
  auto root = parser.root(j, stem, package);
  // References are checked only on a tree that was built in full. Dropping the tree on failure
  // lets both kinds of error leave through the same branch below.
  if (root && !parser.check_references(*root, "the root")) root.reset();
  if (!root) {
    out.error = source + ": " + parser.error;
    return out;
  }
  // Only the root holds the package; other nodes reach it through root(). Because the pointer is
  // shared, the pictures live at least as long as the tree.
  root->set_package(package);
  out.root = std::move(root);
  return out;
}

// Reads the file and hands its bytes to parse_screen_package, with the file's own folder as the
// base for pictures. Failures come back as a message starting with the path.
LoadedPackage load_screen_package(const std::string& path) {
  LoadedPackage out;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    out.error = path + ": no such package file";
    return out;
  }
  auto size = std::filesystem::file_size(path, ec);
  // The error code is tested first because the size means nothing when the query failed.
  if (ec || size > kMaxFileBytes) {
    out.error = path + (ec ? ": cannot read the file" : ": file too large");
    return out;
  }
  // Binary mode keeps the bytes as they are on disk, without newline translation.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // This also catches a file that could not be opened. An empty file is not an error at this
  // point; its empty text fails later as invalid JSON.
  if (!in && !in.eof()) {
    out.error = path + ": cannot read the file";
    return out;
  }
  // A bare file name such as "menu.json" has no parent path, so "." is passed and picture files
  // are looked up from the current directory.
  std::string dir = std::filesystem::path(path).parent_path().string();
  return parse_screen_package(bytes.str(), path, dir.empty() ? "." : dir);
}

}  // namespace snowy
