#pragma once
// FetchHttpClient: the app's HTTP requests through the browser's fetch. The page's own origin
// serves the entry server's paths; the browser checks the peer (HTTPS) and applies its
// cross-origin rules to any other address. Replies are taken in poll(), on the main thread, so a
// call completes between frames as with the desktop's client; wait() cannot block in a browser
// and only polls. Of a request's limits, the total time and the body's size are kept (the
// browser has its own connection and stall timeouts).

#include <map>
#include <memory>

#include "platform/services/http_client.h"

namespace snowy::web {

class FetchHttpClient final : public HttpClient {
 public:
  FetchHttpClient() = default;
  ~FetchHttpClient() override;

  std::shared_ptr<HttpCall> send(HttpRequest request) override;
  void poll() override;
  void wait(double max_seconds) override;
  std::size_t pending() const override { return calls_.size(); }

 private:
  int next_id_ = 1;
  std::map<int, std::shared_ptr<HttpCall>> calls_;  // by fetch id, until its reply comes
};

}  // namespace snowy::web
