/*
 * Types a number into the selection screen, presses its buttons and checks what is asked of the
 * server and where the reply leads. A reply is split at commas: the second field picks the
 * exhibition scene, and the part of the third between underscores is logged as the work's name. A
 * first field of ten UTF-16 units makes the screen ask again with an empty number. Replies are
 * queued on the fake HTTP client before the click, and frames must run after it before the result
 * can be read.
 */
#include "app/exhibition/virtual_display_selection_interface.h"

#include <gtest/gtest.h>

#include "platform/ui/ui_panel.h"
#include "tests/app/exhibition/ride_fixture.h"

namespace exhibition_test {
namespace {

class Selection : public Ride {
 protected:
  void open_selection() {
    // A failed ASSERT returns from this helper, not from the test that called it. If the screen is
    // missing, node() then throws and ends the test.
    ASSERT_TRUE(device_->load(4));
    frame();
    ASSERT_NE(world().find_first<VirtualDisplaySelectionInterface>(), nullptr);
  }
  // Throws instead of returning null, so callers can chain on the result without a check of their
  // own.
  snowy::UiNode& node(const std::string& name) {
    auto* s = world().find_first<VirtualDisplaySelectionInterface>();
    snowy::UiNode* n = s && s->Main ? s->Main->find_descendant(name) : nullptr;
    if (!n) throw std::runtime_error("no UI child " + name);
    return *n;
  }
};

TEST_F(Selection, MapNamesOpenTheirExhibitionScenes) {
  struct Case {
    const char* map;
    int scene;  // -1: the screen stays
  } cases[] = {
      {"模擬地圖名稱1", 5},
      {"模擬地圖名稱2", 6},
      {"模擬地圖名稱3", 5},
      {"模擬地圖名稱4", -1},
      {"", -1},
      {" 模擬地圖名稱1", -1},
  };
  // Each case gets its own number, so its lookup address matches the one answer queued for it.
  int n = 0;
  for (const Case& c : cases) {
    const std::string number = std::to_string(++n);
    http_.add_answer("GET", lookup(number), std::string("pic/1.png,") + c.map + ",x_雪花号_y");
    open_selection();
    node("作品編號輸入框").set_text(number);
    ASSERT_TRUE(node("確認按鈕").click());
    frame(2);
    EXPECT_EQ(world().active_scene_index(), c.scene < 0 ? 4 : c.scene) << c.map;
    EXPECT_TRUE(logged(std::string("地图名称：") + c.map));
    EXPECT_EQ(log().lines().back().text, "作品名称：雪花号");
  }
}

TEST_F(Selection, ConfirmStoresTheTypedNumberAndRandomSendsWhatTheRecordHolds) {
  http_.add_answer("GET", lookup("12"), "pic,模擬地圖名稱9,无下划线");
  open_selection();
  node("作品編號輸入框").set_text("12");
  ASSERT_TRUE(node("確認按鈕").click());
  EXPECT_EQ(record().GameTimageID, "12");
  EXPECT_EQ(log().lines()[log().lines().size() - 2].text, "12");
  EXPECT_EQ(log().lines().back().text, "跳转场景需要更改");
  frame(2);
  EXPECT_EQ(requests_to(lookup("12")), 1u);
  EXPECT_EQ(http_.requests().back().accept, "text/plain; layout=map")
      << "the request names the layout it reads";
  EXPECT_EQ(log().lines().back().text, "作品名称：");

  ASSERT_TRUE(node("隨機展示").click());
  frame(2);
  EXPECT_EQ(requests_to(lookup("12")), 2u) << "random display sends the record's number";
  node("作品編號輸入框").set_text("");
  ASSERT_TRUE(node("確認按鈕").click());
  frame(2);
  EXPECT_EQ(record().GameTimageID, "");
  EXPECT_EQ(requests_to(lookup("")), 1u);
  EXPECT_EQ(world().active_scene_index(), 4) << "an empty reply is incomplete: the screen stays";
}

TEST_F(Selection, ATenUnitFirstFieldAsksAgainForAnEmptyNumber) {
  struct Case {
    const char* first;
    bool retried;
  } cases[] = {
      {"0123456789", true}, {"一二三四五六七八九十", true},  // ten characters, thirty bytes
      {"😀😀😀😀😀", true},                                       // five characters, ten UTF-16 units
      {"😀😀😀😀😀😀", false},    {"012345678", false},           {"01234567890", false},
  };
  // Numbers run from 101 to 106, one for each case, so no answer is shared.
  int n = 100;
  for (const Case& c : cases) {
    const std::string number = std::to_string(++n);
    http_.add_answer("GET", lookup(number), std::string(c.first) + ",模擬地圖名稱7,x");
    open_selection();
    // The client keeps the requests of earlier cases, so a retry shows as growth over this count,
    // not as a total of one.
    const size_t empty_before = requests_to(lookup(""));
    node("作品編號輸入框").set_text(number);
    ASSERT_TRUE(node("確認按鈕").click());
    frame(3);
    EXPECT_EQ(requests_to(lookup("")) > empty_before, c.retried) << c.first;
    // The retry also overwrites the record: the typed number is replaced by the empty one that was
    // sent.
    EXPECT_EQ(record().GameTimageID, c.retried ? "" : number) << c.first;
  }
  // One unit for the letter, two for the emoji (a surrogate pair) and one for the Chinese
  // character make 4.
  EXPECT_EQ(utf16_length("a😀七"), 4u);
  EXPECT_EQ(utf16_length("\xff\xfe"), 2u) << "stray bytes count one unit each";
  EXPECT_EQ(utf16_length("\xe4\xb8"), 2u) << "a cut-short sequence too";
}

TEST_F(Selection, TheHomeScreenOpensItOnceTheExhibitionButtonIsTouchable) {
  ASSERT_EQ(world().active_scene_index(), 1);
  snowy::UiNode* button = snowy::find_ui(world(), "綫上虛擬展覽");
  ASSERT_NE(button, nullptr);
  // The button is made touchable here by the test itself, so the click below can be accepted.
  button->set_touchable(true);
  ASSERT_TRUE(button->click());
  frame();
  EXPECT_EQ(world().active_scene_index(), 4);
}

}  // namespace
}  // namespace exhibition_test
