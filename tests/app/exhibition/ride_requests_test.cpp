// What the ride screen asks the entry server for, and what it refuses to ask: the bounds of its
// requests, one lookup and one picture in flight at most, and only picture addresses on the
// entry server's host (or the configured picture hosts).

#include <gtest/gtest.h>

#include "app/exhibition/picture_address.h"
#include "app/exhibition/virtual_display_selection_interface.h"
#include "app/home/home_ui.h"
#include "app/state/request_limits.h"
#include "platform/ui/ui_panel.h"
#include "ride_fixture.h"

namespace {

using exhibition_test::kServer;
using exhibition_test::lookup;
using exhibition_test::Ride;

constexpr const char* kStation = "欢欣站";

void expect_limits(const snowy::HttpLimits& got, const snowy::HttpLimits& want) {
  EXPECT_EQ(got.connect_seconds, want.connect_seconds);
  EXPECT_EQ(got.low_speed_bytes_per_second, want.low_speed_bytes_per_second);
  EXPECT_EQ(got.low_speed_seconds, want.low_speed_seconds);
  EXPECT_EQ(got.total_seconds, want.total_seconds);
  EXPECT_EQ(got.max_body_bytes, want.max_body_bytes);
}

TEST_F(Ride, TheLookupAndThePictureCarryTheBoundsOfTheirKind) {
  serve_entry("7", "7");
  open(kStation, "7");
  frame();
  auto lookups = http_.requests_to("GET", lookup("7"));
  auto pictures = http_.requests_to("GET", kServer + "/p/7.png");
  ASSERT_EQ(lookups.size(), 1u);
  ASSERT_EQ(pictures.size(), 1u);
  expect_limits(lookups[0].limits, lookup_limits());
  expect_limits(pictures[0].limits, picture_limits());
  EXPECT_LE(lookup_limits().max_body_bytes, 16u << 10) << "a lookup reply is a few kilobytes";
  EXPECT_EQ(picture_limits().max_body_bytes, 32u << 20);
  for (const snowy::HttpLimits& l : {lookup_limits(), picture_limits(), upload_limits()}) {
    EXPECT_GT(l.connect_seconds, 0);
    EXPECT_GT(l.low_speed_bytes_per_second, 0);
    EXPECT_GT(l.low_speed_seconds, 0);
    EXPECT_GT(l.total_seconds, 0);
  }
}

// A server that never answers: every second lap would add one more waiting lookup.
TEST_F(Ride, LapsDoNotPileUpLookupsWhileOneIsUnderWay) {
  serve_entry("7", "7");
  open(kStation, "7");
  frame();
  http_.add_hold("GET", lookup(""));
  for (int lap = 0; lap < 6; ++lap) {
    laps().UpdateImage();
    frame();
  }
  EXPECT_EQ(requests_to(lookup("")), 1u);
  EXPECT_EQ(http_.held_count(), 1u);
  EXPECT_TRUE(logged("ExhibitionUI: a lookup is still under way; no second one is sent"));

  // A number typed meanwhile is not sent either: the error signal says so, the number stays typed.
  serve_entry("9", "9");
  ui("输入编号").set_text("9");
  ASSERT_TRUE(click("欣赏其他列车"));
  frame();
  EXPECT_EQ(requests_to(lookup("9")), 0u);
  EXPECT_TRUE(screen()->错误提示->playing());
  EXPECT_EQ(ui("输入编号").text(), "9");

  // Once the held lookup has ended (its time-out, here the server going away), lookups go again.
  http_.release_held("Operation timed out");
  frame(2);
  EXPECT_TRUE(logged("ExhibitionUI: the lookup failed: Operation timed out"));
  ASSERT_TRUE(click("欣赏其他列车"));
  frame(3);
  EXPECT_EQ(requests_to(lookup("9")), 1u);
  EXPECT_EQ(ui("火车编号").text(), "00009");
}

// A lookup reply far past a few kilobytes is no reply: the screen takes its failure path, and no
// frame is spent splitting megabytes.
TEST_F(Ride, ALookupReplyPastItsBoundIsAFailure) {
  std::string huge = "名,念,人,校,entries.test/p/7.png,7," + std::string(1 << 20, 'x');
  http_.add_answer("GET", lookup("7"), huge);
  open(kStation, "7");
  frame();
  EXPECT_TRUE(logged("ExhibitionUI: the lookup failed: the reply is larger than " +
                     std::to_string(kMaxLookupReplyBytes) + " bytes"));
  EXPECT_TRUE(screen()->错误提示->playing());
  EXPECT_EQ(ui("火车编号").text().find("00007"), std::string::npos);
}

// The reason a lookup got no reply (a certificate that does not verify, say) reaches the log.
TEST_F(Ride, TheReasonOfAFailedLookupIsLogged) {
  http_.add_failure("GET", lookup("7"), "SSL certificate problem: self-signed certificate");
  open(kStation, "7");
  frame();
  EXPECT_TRUE(logged("False"));
  EXPECT_TRUE(
      logged("ExhibitionUI: the lookup failed: SSL certificate problem: self-signed certificate"));
}

TEST_F(Ride, APictureAddressOffTheEntryServerIsNotFetched) {
  struct Case {
    std::string address, reason;
  } cases[] = {
      {"127.0.0.2:9/p/1.png", "is neither the entry server's nor one of picture_hosts"},
      {"entries.test@127.0.0.3/p/1.png", "names a user"},
      {"file:///etc/passwd", "is not a number"},
      {"entries.test:8443/p/1.png", "is neither the entry server's"},
      {"entries.test/" + std::string(3000, 'a'), "longer than 2048 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.substr(0, 40));
    http_.add_answer("GET", lookup("5"), "名,念,人,校," + c.address + ",5");
    log().clear();
    open(kStation, "5");
    frame(2);
    ASSERT_EQ(http_.requests().back().url, lookup("5")) << "no picture request went out";
    EXPECT_EQ(train_texture(), "none");
    bool logged_reason = false;
    for (const snowy::LogLine& line : log().lines())
      logged_reason |= line.text.starts_with("ExhibitionUI: the picture address") &&
                       line.text.find(c.reason) != std::string::npos;
    EXPECT_TRUE(logged_reason);
    EXPECT_EQ(ui("火车编号").text(), "00005") << "the rest of the entry is shown";
  }
}

// The home screen's and the selection screen's lookups: bounded like the ride screen's, and one at
// a time however often their buttons are pressed while a server hangs.
TEST_F(Ride, HomeAndSelectionHoldOneLookupAtMost) {
  http_.add_hold("GET", lookup(""));
  for (const char* station : {"喜欢站", "感恩站", "希望站"}) {
    ASSERT_TRUE(snowy::find_ui(world(), station)->click());
    frame();
  }
  ASSERT_EQ(requests_to(lookup("")), 1u);
  expect_limits(http_.requests_to("GET", lookup(""))[0].limits, lookup_limits());
  EXPECT_TRUE(logged("HomeUI: a lookup is still under way; no second one is sent"));
  http_.release_held();

  http_.add_hold("GET", lookup("12"));
  ASSERT_TRUE(device_->load(4));
  frame();
  auto* selection = world().find_first<VirtualDisplaySelectionInterface>();
  ASSERT_NE(selection, nullptr);
  selection->Main->find_descendant("作品編號輸入框")->set_text("12");
  for (int press = 0; press < 3; ++press) {
    ASSERT_TRUE(selection->Main->find_descendant("確認按鈕")->click());
    frame();
  }
  ASSERT_EQ(requests_to(lookup("12")), 1u);
  expect_limits(http_.requests_to("GET", lookup("12"))[0].limits, lookup_limits());
  EXPECT_TRUE(
      logged("VirtualDisplaySelectionInterface: a lookup is still under way; no second "
             "one is sent"));
}

TEST(PictureAddress, OnlyTheEntryServersHostOrAConfiguredOneOverHttps) {
  const std::string server = "https://Entries.Example:8443/base";
  struct Case {
    std::string address, hosts;
    bool allowed;
  } cases[] = {
      {"entries.example:8443/p/1.png", "", true},
      {"ENTRIES.example:8443/p/1.png?x=1", "", true},
      {"entries.example/p/1.png", "", false},  // the server's host, another port
      {"cdn.example/p/1.png", "", false},
      {"cdn.example/p/1.png", "cdn.example", true},
      {"cdn.example:443/p/1.png", "other.example, cdn.example", true},
      {"cdn.example:8080/p/1.png", "cdn.example", false},
      {"img.example:8080/p", "cdn.example img.example:8080", true},
      {"entries.example:8443@evil.example/p", "", false},
      {"evil.example#@entries.example:8443/", "", false},
      {"entries.example:8443/p 1.png", "", false},
      {"entries.example:8443/p\n1.png", "", false},
      {"entries.example:8443\\@evil/p", "", false},
      {"", "", false},
      {"[::1]/p", "[::1]", true},
      {"[::1:443/p", "[::1]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " with " + c.hosts);
    PictureUrl url = picture_url(c.address, server, c.hosts);
    EXPECT_EQ(url.ok(), c.allowed) << url.problem;
    EXPECT_EQ(url.url, c.allowed ? "https://" + c.address : "");
  }
}

}  // namespace
