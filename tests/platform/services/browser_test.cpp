/*
 * Checks which addresses count as web pages and that both browsers apply that rule before acting.
 * The recording browser sorts addresses into opened and refused lists, while the desktop one
 * leaves its outcome in last_error.
 */
#include <gtest/gtest.h>

#include "platform/services/browser.h"

namespace snowy {
namespace {

TEST(Browser, OnlyHttpAndHttpsAddressesAreWebPages) {
  struct Case {
    const char* url;
    bool web;
  } cases[] = {{"https://family.example/services", true},
               {"HTTP://www.example/about", true},
               {"http://", false},
               {"javascript:alert(1)", false},
               {"file:///etc/passwd", false},
               {"https://a b.example/", false},
               {"https://a.example/\n", false},
               {"ftp://a.example/", false},
               {"", false}};
  // The scheme matches in either case, but it must be followed by a host, and a space or line
  // break anywhere makes the address invalid.
  for (const Case& c : cases) EXPECT_EQ(is_web_url(c.url), c.web) << c.url;
}

TEST(Browser, TheRecordingBrowserTakesWhatTheDesktopWouldOpen) {
  RecordingBrowser browser;
  browser.open("https://family.example/services");
  browser.open("file:///etc/passwd");
  browser.open("http://www.example/about");
  EXPECT_EQ(browser.opened(), (std::vector<std::string>{"https://family.example/services",
                                                        "http://www.example/about"}));
  EXPECT_EQ(browser.refused(), (std::vector<std::string>{"file:///etc/passwd"}));
}

TEST(Browser, TheDesktopBrowserRefusesOtherSchemesBeforeStartingAnything) {
  // The opener does not exist, so the message tells how far a call got: a refusal means nothing
  // was started, a start failure means the address passed the check.
  DesktopBrowser browser("/nonexistent/opener");
  browser.open("javascript:alert(1)");
  EXPECT_EQ(browser.last_error(), "refused to open a URL that is not http or https");
  browser.open("https://a.example/");
  EXPECT_NE(browser.last_error().find("cannot start /nonexistent/opener"), std::string::npos)
      << browser.last_error();
}

}  // namespace
}  // namespace snowy
