/*
 * Turns each accepted request into a browser fetch and matches the reply to its HttpCall by a
 * numeric id. send() checks the request, files the call in calls_ and starts the fetch. poll()
 * later drains the finished replies, completing and removing their calls. Calls still in the map
 * at destruction are completed with an error, so their holders are not left waiting.
 */
#include "web/fetch_http_client.h"

#include <cstdint>
#include <string>
#include <utility>

#include "platform/services/browser.h"
#include "web/browser_calls.h"

namespace snowy::web {
namespace {

// Accepts capital letters only: "GET" passes, "get" and an empty method do not.
bool is_token_method(const std::string& method) {
  if (method.empty()) return false;
  for (char c : method)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

// The call is complete before the caller gets it and never enters calls_, so pending() does not
// count it.
std::shared_ptr<HttpCall> failed(std::string error) {
  auto call = std::make_shared<HttpCall>();
  HttpResponse r;
  r.error = std::move(error);
  call->complete(std::move(r));
  return call;
}

// The explicit length 3 keeps the NUL in the search set; without it the string would end before
// the NUL.
bool has_line_break_or_nul(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

FetchHttpClient::~FetchHttpClient() {
  for (auto& [id, call] : calls_) {
    HttpResponse r;
    r.error = "the HTTP client was shut down";
    call->complete(std::move(r));
  }
}

std::shared_ptr<HttpCall> FetchHttpClient::send(HttpRequest request) {
  if (!is_web_url(request.url)) return failed("not an http or https URL: " + request.url);
  if (!is_token_method(request.method)) return failed("not a request method: " + request.method);
  if (has_line_break_or_nul(request.content_type)) return failed("a bad content type");
  if (has_line_break_or_nul(request.accept)) return failed("the Accept header holds a line break");
  auto call = std::make_shared<HttpCall>();
  int id = next_id_++;
  calls_[id] = call;
  // The whole request's time bounds it; the connection's and a stall's are the browser's own.
  const HttpLimits& limits = request.limits;
  // These pointers reach into request, which is gone once send() returns. The time goes over in
  // milliseconds: 30 seconds become 30000.
  snowy_web_fetch(id, request.method.c_str(), request.url.c_str(), request.content_type.c_str(),
                  request.accept.c_str(), request.body.data(), request.body.size(),
                  limits.total_seconds * 1000, static_cast<double>(limits.max_body_bytes));
  return call;
}

void FetchHttpClient::poll() {
  int32_t info[4];
  // Ids start at 1, which leaves 0 free to mean that no reply waits.
  while (int id = snowy_web_next_reply(info)) {
    HttpResponse r;
    r.status = info[0];
    // Type and error get one byte more than their length, for a terminating NUL that is popped off
    // afterwards; the body is sized exactly.
    std::string type(static_cast<size_t>(info[1]) + 1, '\0');
    r.body.resize(static_cast<size_t>(info[2]));
    std::string error(static_cast<size_t>(info[3]) + 1, '\0');
    snowy_web_reply_bytes(type.data(), r.body.data(), error.data());
    type.pop_back();
    error.pop_back();
    r.content_type = std::move(type);
    r.error = std::move(error);
    auto it = calls_.find(id);
    // A reply without a call in the map is dropped, its bytes already taken.
    if (it == calls_.end()) continue;
    it->second->complete(std::move(r));
    calls_.erase(it);
  }
}

void FetchHttpClient::wait(double) { poll(); }

}  // namespace snowy::web

namespace snowy {
std::unique_ptr<HttpClient> make_device_http_client(const std::string&) {
  return std::make_unique<web::FetchHttpClient>();
}
}  // namespace snowy
