/*
 * Passes a web address on to the page and turns any other into a log error.
 */
#include "web/web_browser.h"

#include "platform/services/log.h"
#include "web/browser_calls.h"

namespace snowy::web {

void WebBrowser::open(const std::string& url) {
  if (!is_web_url(url)) {
    log_.error("not opened, not a web address: " + url);
    return;
  }
  snowy_web_open_url(url.c_str());
}

}  // namespace snowy::web
