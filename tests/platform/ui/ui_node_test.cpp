/*
 * Checks how a tree of UI nodes behaves without drawing it: name lookup, clicks, page controllers,
 * timed transitions, input values and list layout. Most tests parse a small JSON screen, take
 * references to nodes inside it, change or drive them, and read the state back. The tree owns
 * those nodes, so the root has to stay alive for as long as the references are used. Time moves
 * only when a test calls advance() on the root, which makes the transition checks exact. Handlers
 * write into local variables, so the tests can tell both whether and in what order they ran.
 */
#include "platform/ui/ui_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui_package.h"

namespace snowy {
namespace {

// A parse error is recorded with its text but does not stop the test here. That is why callers
// assert the returned root before they dereference it.
std::unique_ptr<UiNode> load(const std::string& json) {
  LoadedPackage loaded = parse_screen_package(json, "test.json");
  EXPECT_TRUE(loaded.ok()) << loaded.error;
  return std::move(loaded.root);
}

// A group is not a scope: its members are found as children of the enclosing component. A
// component is a scope: its children are reached by a dot path only.
constexpr const char* kTree = R"({"children": [
  {"kind": "group", "name": "stations", "children": [
    {"kind": "button", "name": "hope"},
    {"kind": "group", "name": "row", "children": [{"kind": "button", "name": "deep"}]}]},
  {"kind": "component", "name": "dialog", "children": [
    {"kind": "button", "name": "ok"},
    {"kind": "component", "name": "body", "children": [{"kind": "text_field", "name": "msg"}]}]},
  {"kind": "button", "name": "dup"},
  {"kind": "group", "name": "late", "children": [{"kind": "text_field", "name": "dup"}]}
]})";

TEST(UiNodeLookup, ChildSeesThroughGroupsButNotComponents) {
  auto root = load(kTree);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->child("stations")->kind(), UiKind::group);
  // The name of a group may be written in a path although it is not needed: both forms must give
  // the very same node.
  EXPECT_EQ(root->child("hope"), root->find("stations.hope"));
  EXPECT_NE(root->child("deep"), nullptr);                // a group inside a group
  EXPECT_EQ(root->child("ok"), nullptr);                  // inside a component
  EXPECT_EQ(root->child("dup")->kind(), UiKind::button);  // a direct child comes first

  EXPECT_EQ(root->find("dialog.ok")->name(), "ok");
  EXPECT_EQ(root->find("dialog.body.msg")->kind(), UiKind::text_field);
  // Unlike child(), find_descendant() does go into components: "msg" lies two components down.
  EXPECT_EQ(root->find_descendant("msg"), root->find("dialog.body.msg"));
  // An empty part anywhere makes a path fail, and so does skipping a scope: "dialog.msg" leaves
  // out "body", and a bare "ok" leaves out "dialog".
  for (const char* missing :
       {"", ".", "dialog.", ".dialog", "dialog..ok", "dialog.msg", "nope", "ok"})
    EXPECT_EQ(root->find(missing), nullptr) << missing;
  EXPECT_EQ(root->find_descendant("nope"), nullptr);
}

// Each case switches off one condition of a click, on the button or on an ancestor.
TEST(UiNodeClick, OnlyAClickableButtonTakesClicks) {
  // `change` gets the root, the enclosing box and the button, so that a case can act at whichever
  // level it tests. `clicks` is the answer expected of both clickable() and click().
  struct Case {
    const char* what;
    std::function<void(UiNode& root, UiNode& box, UiNode& button)> change;
    bool clicks;
  };
  // The last case is the exception among the changes: opacity 0 hides a button from the eye but
  // does not stop its clicks.
  const std::vector<Case> cases = {
      {"as loaded", [](UiNode&, UiNode&, UiNode&) {}, true},
      {"hidden", [](UiNode&, UiNode&, UiNode& b) { b.set_visible(false); }, false},
      {"parent hidden", [](UiNode&, UiNode& box, UiNode&) { box.set_visible(false); }, false},
      {"untouchable", [](UiNode&, UiNode&, UiNode& b) { b.set_touchable(false); }, false},
      {"parent untouchable", [](UiNode&, UiNode& box, UiNode&) { box.set_touchable(false); },
       false},
      {"greyed", [](UiNode&, UiNode&, UiNode& b) { b.set_enabled(false); }, false},
      {"parent greyed", [](UiNode&, UiNode& box, UiNode&) { box.set_enabled(false); }, false},
      {"off its page",
       [](UiNode& r, UiNode&, UiNode&) { r.controller("c")->set_selected_index(1); }, false},
      {"transparent", [](UiNode&, UiNode&, UiNode& b) { b.set_alpha(0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tree is loaded anew for each case, so one case's change cannot carry over into the next.
    auto root = load(R"({"controllers": [{"name": "c", "pages": 2}], "children": [
      {"kind": "component", "name": "box", "pages": {"controller": "c", "show": [0]},
       "children": [{"kind": "button", "name": "b", "on_click": [{"controller": "c", "page": "next"}]}]}]})");
    ASSERT_TRUE(root);
    UiNode& button = *root->find("box.b");
    std::vector<std::string> log;
    // The connections are kept in named variables because a handler is disconnected when its
    // Connection is destroyed.
    Connection first = button.connect_click([&] { log.push_back("first"); });
    Connection second = button.connect_click([&] { log.push_back("second"); });
    c.change(*root, *root->child("box"), button);
    // Read after the change, since one case itself moves the controller to page 1. A refused click
    // must leave that page alone, while an accepted one runs "next" and goes from 0 to (0 + 1) % 2
    // = 1.
    int page = root->controller("c")->selected_index();
    EXPECT_EQ(button.clickable(), c.clicks);
    EXPECT_EQ(button.click(), c.clicks);
    const std::vector<std::string> expected_log =
        c.clicks ? std::vector<std::string>{"first", "second"} : std::vector<std::string>{};
    EXPECT_EQ(log, expected_log);
    EXPECT_EQ(root->controller("c")->selected_index(), c.clicks ? (page + 1) % 2 : page);
  }
}

TEST(UiNodeClick, ActionsRunBeforeHandlersAndHandlersMayChangeTheTree) {
  auto root = load(R"({"controllers": [{"name": "tab", "pages": 3}],
    "transitions": [{"name": "pop", "duration": 1, "steps": [{"at": 0, "target": "flash", "visible": true}]}],
    "children": [
      {"kind": "text_field", "name": "flash", "visible": false},
      {"kind": "button", "name": "two", "on_click": [{"controller": "tab", "page": 2}, {"play": "pop"}]},
      {"kind": "button", "name": "next", "on_click": [{"controller": "tab", "page": "next"}]},
      {"kind": "button", "name": "bye"}]})");
  ASSERT_TRUE(root);
  Controller& tab = *root->controller("tab");
  int seen = -1;
  // The handler notes the page at the moment it runs. Seeing 2 rather than the starting page 0
  // shows that the button's own actions came first.
  Connection seeing = root->child("two")->connect_click([&] { seen = tab.selected_index(); });
  EXPECT_TRUE(root->child("two")->click());
  EXPECT_EQ(seen, 2);
  // Still playing, because the duration is 1 and no time has passed, yet the step at 0 has already
  // shown "flash".
  EXPECT_TRUE(root->transition("pop")->playing());
  EXPECT_TRUE(root->child("flash")->visible());

  EXPECT_TRUE(root->child("next")->click());
  EXPECT_EQ(tab.selected_index(), 0);  // wraps

  // A handler that removes its own button: later handlers still run, nothing is used after free.
  UiNode* bye = root->child("bye");
  // Takes ownership of the removed button, so the node outlives its own click. It is declared
  // before the two connections and is therefore destroyed after them.
  std::unique_ptr<UiNode> removed;
  int after = 0;
  Connection remove = bye->connect_click([&] { removed = root->remove_child(*bye); });
  Connection count_after = bye->connect_click([&] { ++after; });
  EXPECT_TRUE(bye->click());
  EXPECT_EQ(after, 1);
  EXPECT_EQ(root->child("bye"), nullptr);

  // A disconnected handler no longer runs.
  int count = 0;
  {
    Connection c = root->child("next")->connect_click([&] { ++count; });
    root->child("next")->click();
  }
  // The connection ended with the block above, so this click still turns the page but leaves the
  // count at 1.
  root->child("next")->click();
  EXPECT_EQ(count, 1);
}

TEST(UiNodeController, SelectedIndexStaysInRangeAndPagesBindVisibility) {
  auto root = load(R"({"controllers": [{"name": "c", "pages": 3}], "children": [
    {"kind": "text_field", "name": "zero", "pages": {"controller": "c", "show": [0]}},
    {"kind": "component", "name": "inner", "pages": {"controller": "c", "show": [1, 2]},
     "controllers": [{"name": "c", "pages": 2}],
     "children": [{"kind": "text_field", "name": "own", "pages": {"controller": "c", "show": [1]}}]}]})");
  ASSERT_TRUE(root);
  Controller& c = *root->controller("c");
  std::vector<int> changes;
  // The returned connection is a temporary that would disconnect at the end of this statement;
  // release() keeps the handler attached.
  c.connect_changed([&](int page) { changes.push_back(page); }).release();
  // With 3 pages the valid indexes are 0 to 2. A bad index is refused rather than clamped, so the
  // page stays where it was.
  for (int bad : {-1, 3, 1000}) EXPECT_FALSE(c.set_selected_index(bad)) << bad;
  EXPECT_EQ(c.selected_index(), 0);
  EXPECT_TRUE(c.set_selected_index(0));  // the page it has: no change event
  EXPECT_TRUE(changes.empty());

  UiNode& zero = *root->child("zero");
  UiNode& own = *root->find("inner.own");
  EXPECT_TRUE(zero.shown());
  EXPECT_FALSE(root->child("inner")->shown());
  EXPECT_TRUE(c.set_selected_index(2));
  EXPECT_EQ(changes, std::vector<int>{2});
  EXPECT_FALSE(zero.shown());
  EXPECT_TRUE(zero.visible());  // the own flag is untouched
  // "own" binds to the nearest controller named "c": the inner component's, still on page 0.
  EXPECT_FALSE(own.shown());
  // The outer controller is on page 2 by now, so "inner" is shown, and only its own controller
  // still kept "own" hidden.
  root->child("inner")->controller("c")->set_selected_index(1);
  EXPECT_TRUE(own.shown());

  // A starting index of 5 with 2 pages falls back to page 0, not to the last page.
  Controller clamped("x", 2, 5);
  EXPECT_EQ(clamped.selected_index(), 0);
}

TEST(UiNodeTransition, PlaysStepsWithTimeAndStopsAtItsDuration) {
  auto root = load(R"({"transitions": [{"name": "t", "duration": 2, "steps": [
      {"at": 0, "target": "box", "visible": true},
      {"at": 0.5, "target": "box", "text": "half"},
      {"at": 1, "until": 2, "target": "box", "x": [100, 200]},
      {"at": 2, "target": "box", "enabled": false}]}],
    "children": [{"kind": "text_field", "name": "box", "visible": false}]})");
  ASSERT_TRUE(root);
  Transition& t = *root->transition("t");
  UiNode& box = *root->child("box");
  EXPECT_EQ(t.duration(), 2);
  EXPECT_FALSE(t.playing());
  t.play();
  EXPECT_TRUE(t.playing());
  EXPECT_TRUE(box.visible());  // steps at 0 apply at once
  EXPECT_EQ(box.text(), "");
  root->advance(0.5);
  EXPECT_EQ(box.text(), "half");
  // The tween begins at 1, and until then x keeps its own value instead of jumping to the tween's
  // first value, 100.
  EXPECT_EQ(box.x(), 0);
  root->advance(0.75);
  // Elapsed time is 0.5 + 0.75 = 1.25, which is 0.25 into the tween from 1 to 2: 100 + 0.25 * 100
  // = 125.
  EXPECT_FLOAT_EQ(box.x(), 125);  // a quarter of the tween
  EXPECT_TRUE(box.enabled());
  // One large step past the end still applies the final values, and the elapsed time stops at the
  // duration, 2, instead of reaching 11.25.
  root->advance(10);
  EXPECT_FALSE(t.playing());
  EXPECT_EQ(t.elapsed(), 2);
  EXPECT_EQ(box.x(), 200);
  EXPECT_FALSE(box.enabled());

  // Playing again starts from the beginning; stop() leaves the later steps unapplied.
  box.set_text("");
  // The text was cleared first, so that a "half" written by the second run would show. That run is
  // stopped at 0.25, before the step at 0.5.
  t.play();
  EXPECT_EQ(t.elapsed(), 0);
  root->advance(0.25);
  t.stop();
  root->advance(5);
  EXPECT_FALSE(t.playing());
  EXPECT_EQ(box.text(), "");

  UiNode empty(UiKind::component, "c");
  Transition& instant = empty.add_transition("now", 0);
  // With no duration, play() finishes within the call and needs no advance().
  instant.play();
  EXPECT_FALSE(instant.playing());
  EXPECT_EQ(empty.add_transition("nan", std::nan("")).duration(), 0);
}

TEST(UiNodeValues, TextInputAndSliderKeepTheirValuesInRange) {
  auto root = load(R"({"children": [
    {"kind": "text_input", "name": "phone"},
    {"kind": "slider", "name": "s", "min": 0, "max": 10, "value": 5},
    {"kind": "button", "name": "label", "text": "OK"}]})");
  ASSERT_TRUE(root);
  UiNode& phone = *root->child("phone");
  int typed = 0;
  phone.add_change([&] { ++typed; });
  EXPECT_TRUE(phone.type_text("0912345678"));
  EXPECT_EQ(phone.text(), "0912345678");
  EXPECT_TRUE(phone.type_text("0912345678"));  // same text: no change event
  EXPECT_EQ(typed, 1);
  phone.set_enabled(false);
  EXPECT_FALSE(phone.type_text("x"));
  EXPECT_EQ(phone.text(), "0912345678");
  // Typing and sliding go to inputs and sliders only, as a user's fingers would.
  EXPECT_FALSE(root->child("label")->type_text("hacked"));
  EXPECT_EQ(root->child("label")->text(), "OK");
  EXPECT_FALSE(phone.slide(3));

  UiNode& s = *root->child("s");
  int moved = 0;
  s.add_change([&] { ++moved; });
  struct Step {
    double to, expected;
  };
  // The order matters: 42 brings the value to its maximum, 10, so NaN and infinity after it change
  // nothing. Each call still returns true, because the result tells whether the slider took the
  // input, not whether its value moved.
  for (Step st : std::vector<Step>{{7, 7}, {-3, 0}, {42, 10}, {std::nan(""), 10}, {INFINITY, 10}}) {
    EXPECT_TRUE(s.slide(st.to));
    EXPECT_EQ(s.value(), st.expected) << st.to;
  }
  EXPECT_EQ(moved, 3);  // 7, 0, 10
  s.set_range(8, 2);    // backwards: swapped, value clamped into it
  EXPECT_EQ(s.min_value(), 2);
  EXPECT_EQ(s.max_value(), 8);
  EXPECT_EQ(s.value(), 8);
  s.set_touchable(false);
  EXPECT_FALSE(s.slide(3));
  EXPECT_EQ(s.value(), 8);
}

TEST(UiNodeList, ItemsAreLaidOutInOrder) {
  UiNode list(UiKind::list, "l");
  list.style().layout = ListLayout::row;
  list.style().gap = 10;
  for (float w : {50.0f, 30.0f, 20.0f}) {
    auto item = std::make_unique<UiNode>(UiKind::button, "i");
    item->set_size(w, 40);
    list.add_item(std::move(item));
  }
  // Each item starts after the widths and gaps before it: 50 + 10 = 60, then 60 + 30 + 10 = 100.
  EXPECT_EQ(list.item(1)->x(), 60);
  EXPECT_EQ(list.item(2)->x(), 100);
  // Removing an item lays the rest out again without a further call: the item 30 wide moves to 0
  // and the next one to 30 + 10 = 40.
  list.remove_child(*list.item(0));
  EXPECT_EQ(list.item(0)->x(), 0);
  EXPECT_EQ(list.item(1)->x(), 40);
  EXPECT_EQ(list.item(5), nullptr);
}

}  // namespace
}  // namespace snowy
