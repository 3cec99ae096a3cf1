/*
 * Answers HTTP requests from scripts kept per method and URL. An accepted request is recorded,
 * given its reply at once, and then either queued for the next poll or held until released.
 * Refused requests complete inside send() and are not recorded. Each call is shared with the
 * sender, and leaving either list always completes it, even on destruction, so no sender waits
 * forever.
 */
#include "platform/services/memory_http_client.h"

#include <algorithm>

namespace snowy {
namespace {

bool is_fetched_url(const std::string& url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

// Only upper-case ASCII letters pass: "GET" is accepted, "get" and an empty method are not.
bool is_method(const std::string& method) {
  return !method.empty() &&
         std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

HttpResponse failure(std::string error) {
  HttpResponse response;
  response.error = std::move(error);
  return response;
}

}  // namespace

MemoryHttpClient::~MemoryHttpClient() {
  for (auto& [call, reply] : queued_) call->complete(failure("the HTTP client was shut down"));
  for (auto& call : held_) call->complete(failure("the HTTP client was shut down"));
}

void MemoryHttpClient::add_reply(std::string method, std::string url, HttpResponse reply) {
  scripts_[{std::move(method), std::move(url)}].replies.emplace_back(false, std::move(reply));
}

void MemoryHttpClient::add_answer(std::string method, std::string url, std::string body, int status,
                                  std::string content_type) {
  HttpResponse reply;
  reply.status = status;
  reply.content_type = std::move(content_type);
  reply.body = std::move(body);
  add_reply(std::move(method), std::move(url), std::move(reply));
}

void MemoryHttpClient::add_failure(std::string method, std::string url, std::string error) {
  add_reply(std::move(method), std::move(url), failure(std::move(error)));
}

void MemoryHttpClient::add_hold(std::string method, std::string url) {
  // The empty response is a placeholder; release_held() supplies the real outcome.
  scripts_[{std::move(method), std::move(url)}].replies.emplace_back(true, HttpResponse{});
}

void MemoryHttpClient::release_held(std::string error) {
  // The list is taken out first, so that a request sent and held during a completion is not added
  // to the vector being walked.
  std::vector<std::shared_ptr<HttpCall>> held = std::move(held_);
  held_.clear();
  for (auto& call : held) call->complete(failure(error));
}

std::vector<HttpRequest> MemoryHttpClient::requests_to(const std::string& method,
                                                       const std::string& url) const {
  std::vector<HttpRequest> out;
  for (const HttpRequest& r : requests_)
    if (r.method == method && r.url == url) out.push_back(r);
  return out;
}

std::shared_ptr<HttpCall> MemoryHttpClient::send(HttpRequest request) {
  auto call = std::make_shared<HttpCall>();
  if (!is_method(request.method)) {
    call->complete(failure("unsupported HTTP method \"" + request.method + "\""));
    return call;
  }
  if (!is_fetched_url(request.url)) {
    call->complete(failure("unsupported URL scheme (only http and https are fetched)"));
    return call;
  }

  bool held = false;
  HttpResponse reply;
  reply.status = 404;
  auto script = scripts_.find({request.method, request.url});
  if (script != scripts_.end() && !script->second.replies.empty()) {
    Script& s = script->second;
    // The index stops at the last entry: two replies are used as 0, 1, 1 and so on. The entry is
    // copied, since it may serve again; a hold in last place holds every later match.
    std::tie(held, reply) = s.replies[std::min(s.used, s.replies.size() - 1)];
    ++s.used;
  }
  // The request's bound on its reply holds here as on the wire (the times have no meaning here).
  const std::size_t bound = request.limits.max_body_bytes;
  if (bound > 0 && reply.body.size() > bound)
    reply = failure("the reply is larger than " + std::to_string(bound) + " bytes");
  requests_.push_back(std::move(request));
  if (held)
    held_.push_back(call);
  else
    queued_.emplace_back(call, std::move(reply));
  return call;
}

void MemoryHttpClient::poll() {
  // Completing a call may resume nothing here (tasks resume in the frame loop), but take the
  // queue first all the same so that a send() from a completion waits for the next poll.
  auto due = std::move(queued_);
  queued_.clear();
  for (auto& [call, reply] : due) call->complete(std::move(reply));
}

// No time passes here: the argument is ignored and the queued calls complete at once, while held
// ones stay pending.
void MemoryHttpClient::wait(double) { poll(); }

}  // namespace snowy
