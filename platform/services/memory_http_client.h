#pragma once
// An HTTP client without a network, for tests of the app's logic: replies are scripted per
// method and URL, every request is recorded, and a call completes in the first poll() or wait()
// after it was sent, as a real transfer completes in the frame loop after the frame that sent
// it. A reply longer than the request's max_body_bytes fails as it would on the wire; the
// request's times are not simulated. No TLS, no sockets, no threads.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/http_client.h"

namespace snowy {

class MemoryHttpClient final : public HttpClient {
 public:
  MemoryHttpClient() = default;
  // Calls still pending or held complete with the error "the HTTP client was shut down".
  ~MemoryHttpClient() override;

  // Replies for requests whose method and URL equal these exactly. Several replies for one
  // method and URL are used in turn, the last one again and again. A request that matches none
  // gets status 404 and an empty body.
  void add_reply(std::string method, std::string url, HttpResponse reply);
  // A reply with `body`, `status` and `content_type`.
  void add_answer(std::string method, std::string url, std::string body, int status = 200,
                  std::string content_type = "text/plain; charset=utf-8");
  // No reply at all: status 0, an empty body and `error` (as when no connection is made).
  void add_failure(std::string method, std::string url,
                   std::string error = "the connection was refused");
  // The request stays pending until release_held().
  void add_hold(std::string method, std::string url);

  // Completes every held call with `error`, as when the peer goes away.
  void release_held(std::string error = "the connection was closed");

  // Every request sent so far, oldest first, as the app made it.
  const std::vector<HttpRequest>& requests() const { return requests_; }
  // Those of one method and URL.
  std::vector<HttpRequest> requests_to(const std::string& method, const std::string& url) const;
  std::size_t held_count() const { return held_.size(); }

  std::shared_ptr<HttpCall> send(HttpRequest request) override;
  void poll() override;
  void wait(double max_seconds) override;
  std::size_t pending() const override { return queued_.size() + held_.size(); }

 private:
  struct Script {
    std::vector<std::pair<bool, HttpResponse>> replies;  // (held, reply)
    std::size_t used = 0;
  };

  std::map<std::pair<std::string, std::string>, Script> scripts_;  // by (method, URL)
  std::vector<HttpRequest> requests_;
  std::vector<std::pair<std::shared_ptr<HttpCall>, HttpResponse>> queued_;  // for the next poll
  std::vector<std::shared_ptr<HttpCall>> held_;
};

}  // namespace snowy
