#pragma once
// WebBrowser: a web page the app opens comes up in a new tab (without a handle back to the app's
// page). Only http and https addresses are opened; others are said on the log.

#include "platform/services/browser.h"

namespace snowy {
class Log;
}

namespace snowy::web {

class WebBrowser final : public Browser {
 public:
  explicit WebBrowser(Log& log) : log_(log) {}
  void open(const std::string& url) override;

 private:
  Log& log_;
};

}  // namespace snowy::web
