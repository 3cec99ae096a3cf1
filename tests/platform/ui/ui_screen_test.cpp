// A screen controller takes its screen through UiScreen: the missing package and missing names
// are logged (a name once), clicks are bound for the controller's life.

#include "platform/ui/ui_screen.h"

#include <gtest/gtest.h>

#include "platform/core/world.h"
#include "platform/services/log.h"
#include "platform/services/services.h"
#include "platform/ui/ui_package.h"

namespace snowy {
namespace {

// Bare controller that holds nothing but a UiScreen built on itself. Within the unnamed namespace
// its name hides the type of the world's screen size, which is why that one is written
// snowy::Screen further down.
class Screen : public Component {
 public:
  static constexpr std::string_view kClassName = "TestScreen";
  UiScreen screen{*this};
};

class UiScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // services_ carries a pointer to log_, so what UiScreen reports through the world's services
    // can be read back by the tests.
    services_.log = &log_;
    install_services(world_, services_);
  }
  // A panel object showing a small package: a button inside a group of a card.
  UiPanel& add_panel(GameObject& holder) {
    UiPanel& panel = holder.add<UiPanel>();
    // The warnings quote this name; the tree itself is parsed below and handed over ready made.
    panel.package = "card";
    LoadedPackage package = parse_screen_package(R"({"width": 750, "height": 1334,
      "controllers": [{"name": "page", "pages": 2}],
      "children": [{"kind": "component", "name": "card", "children": [
        {"kind": "button", "name": "ok", "width": 100, "height": 40}]}]})",
                                                 "card");
    // An ASSERT macro returns without a value, so it would not compile in a function that returns
    // a reference.
    EXPECT_TRUE(package.ok()) << package.error;
    panel.set_root(std::move(package.root));
    return panel;
  }
  // Copies the texts of one level in logged order, so that comparing the whole list also fails on
  // a surplus line.
  std::vector<std::string> lines(LogLevel level) const {
    std::vector<std::string> out;
    for (const LogLine& line : log_.lines())
      if (line.level == level) out.push_back(line.text);
    return out;
  }

  World world_;
  Log log_;
  Services services_;
};

TEST_F(UiScreenTest, FindsByPathOrAnywhereBelowAndLaysOutForTheDesignSize) {
  GameObject& holder = world_.create("UIPanel");
  UiPanel& panel = add_panel(holder);
  Screen& screen = holder.add<Screen>();
  ASSERT_TRUE(screen.screen.open());
  EXPECT_EQ(screen.screen.root(), panel.root());
  EXPECT_EQ(screen.screen.find("card.ok"), panel.find("card.ok"));
  EXPECT_EQ(screen.screen.find("ok"), panel.find("card.ok"));
  EXPECT_NE(screen.screen.controller("page"), nullptr);

  // Half the package's size both ways: 375 / 750 and 667 / 1334 are both 0.5, so the expected
  // scale does not depend on whether width or height decides.
  world_.screen() = snowy::Screen{375, 667};
  screen.screen.lay_out(kPortraitDesign);
  EXPECT_FLOAT_EQ(panel.content_scale().scale, 0.5f);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(UiScreenTest, ANameThePackageLacksIsWarnedOnceAndFindsNothing) {
  GameObject& holder = world_.create("UIPanel");
  add_panel(holder);
  Screen& screen = holder.add<Screen>();
  ASSERT_TRUE(screen.screen.open());
  // Three passes of four lookups make twelve misses but three lines: find and on_click ask for the
  // same "gone" and share a warning, while the controller and the transition get their own.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(screen.screen.find("gone"), nullptr);
    EXPECT_EQ(screen.screen.on_click("gone", [] {}), nullptr);
    EXPECT_EQ(screen.screen.controller("tabs"), nullptr);
    EXPECT_EQ(screen.screen.transition("pop"), nullptr);
  }
  EXPECT_EQ(
      lines(LogLevel::warning),
      (std::vector<std::string>{"TestScreen: the screen package \"card\" has no gone",
                                "TestScreen: the screen package \"card\" has no controller tabs",
                                "TestScreen: the screen package \"card\" has no transition pop"}));
  EXPECT_TRUE(lines(LogLevel::error).empty());
}

TEST_F(UiScreenTest, AMissingPackageIsAnErrorWithThePanelsReason) {
  struct Case {
    const char* what;
    const char* package;  // nullptr: no panel at all
    const char* line;
  };
  const Case cases[] = {
      {"no panel", nullptr, "TestScreen: the screen package is missing"},
      {"a panel that failed to load", "",
       "TestScreen: the screen package is missing (UI package name is empty)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one log, so it is emptied before exactly one error is expected.
    log_.clear();
    GameObject& holder = world_.create("UIPanel");
    // No root is handed over here, and the empty package name gives the reason expected in
    // parentheses.
    if (c.package) holder.add<UiPanel>().package = c.package;
    Screen& screen = holder.add<Screen>();
    EXPECT_FALSE(screen.screen.open());
    EXPECT_EQ(lines(LogLevel::error), std::vector<std::string>{c.line});
    EXPECT_EQ(screen.screen.find("ok"), nullptr);
    EXPECT_EQ(screen.screen.on_click("ok", [] {}), nullptr);
    EXPECT_TRUE(lines(LogLevel::warning).empty());  // nothing to look in, nothing to warn of
  }
}

TEST_F(UiScreenTest, ClicksReachTheHandlerWhileItsControllerLivesAndNeverAfter) {
  UiPanel& panel = add_panel(world_.create("UIPanel"));
  GameObject& controller = world_.create("Controller");
  Screen& screen = controller.add<Screen>();
  // The panel is passed in because it sits on another object; that split lets the controller die
  // while the button lives on.
  ASSERT_TRUE(screen.screen.open(panel));
  int clicks = 0;
  screen.screen.on_click("ok", [&clicks] { ++clicks; });
  UiNode* ok = panel.find("card.ok");
  EXPECT_TRUE(ok->click());
  EXPECT_EQ(clicks, 1);

  // The handler is checked after a step has followed the destroy; a click between the two is not
  // covered.
  world_.destroy(controller);
  world_.step(0.02);
  EXPECT_TRUE(ok->click());  // the button still clicks; the dead controller's handler is gone
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace snowy
