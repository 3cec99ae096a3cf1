#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace snowy {

// Opens a web page in the system browser. Fire and forget: the app never learns whether a page
// opened.
class Browser {
 public:
  Browser() = default;
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;
  virtual ~Browser() = default;
  virtual void open(const std::string& url) = 0;
};

// Keeps every URL it was asked to open, in order; opens nothing. Used by the simulator and tests.
// Like the desktop's browser it takes only http and https URLs: the others go to refused().
class RecordingBrowser : public Browser {
 public:
  void open(const std::string& url) override;
  const std::vector<std::string>& opened() const { return opened_; }
  const std::vector<std::string>& refused() const { return refused_; }
  void clear() {
    opened_.clear();
    refused_.clear();
  }

 private:
  std::vector<std::string> opened_, refused_;
};

// True for an absolute http or https URL (scheme in any case) without spaces or control
// characters: the only URLs handed to the desktop.
bool is_web_url(std::string_view url);

// Hands the URL to the desktop's opener (xdg-open by default) as a single argument, started with
// posix_spawn, never through a shell. Anything but an http or https URL is refused. The opener
// runs detached; a helper thread waits for it so that it leaves no zombie.
class DesktopBrowser : public Browser {
 public:
  explicit DesktopBrowser(std::string opener = "xdg-open") : opener_(std::move(opener)) {}

  void open(const std::string& url) override;
  // Why the last open() did not start the opener, "" when it did.
  const std::string& last_error() const { return last_error_; }

 private:
  std::string opener_;
  std::string last_error_;
};

}  // namespace snowy
