/*
 * Runs HTTP requests side by side on one curl multi handle without blocking the sender. send()
 * checks a request, sets up an easy handle for it and returns a shared HttpCall; the transfer then
 * advances only inside poll() or wait(). When curl reports a transfer done, finish() turns the
 * outcome into an HttpResponse and completes the call. The transfers_ map, keyed by easy handle,
 * owns a Transfer from send() until then. Failures travel the same way, as a completed call with
 * an error text. The multi handle must not be used from two threads at once.
 */
#include "platform/services/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "protocol/ascii.h"

namespace snowy {

namespace {

// The once flag keeps the process-wide set-up to a single run, even when two threads construct
// clients at the same moment.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Gives a request that cannot start an already completed call, so the caller handles it like a
// transfer that failed later.
std::shared_ptr<HttpCall> failed_call(std::string error) {
  auto call = std::make_shared<HttpCall>();
  HttpResponse response;
  response.error = std::move(error);
  call->complete(std::move(response));
  return call;
}

// The method may reach curl word for word as a custom request, so it is held to 1 to 16 capital
// ASCII letters: "PUT" passes, "get" and "" do not.
bool is_token_method(const std::string& method) {
  if (method.empty() || method.size() > 16) return false;
  return std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A line break inside a header value would begin another header line, and a NUL would cut the C
// string short. The explicit length 3 keeps the NUL in the searched set.
bool has_line_break_or_nul(const std::string& text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

// Parses the URL as curl will and accepts only http and https: the reason when it does not.
std::string url_problem(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return "out of memory";
  std::string problem;
  // Flags of 0 let curl guess no scheme, so "example.com/page" is reported as a bad URL.
  CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) {
    problem = std::string("bad URL: ") + curl_url_strerror(rc);
  } else {
    char* scheme = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || scheme == nullptr ||
        (std::strcmp(scheme, "http") != 0 && std::strcmp(scheme, "https") != 0)) {
      problem = "unsupported URL scheme (only http and https are fetched)";
    }
    curl_free(scheme);
  }
  curl_url_cleanup(parsed);
  return problem;
}

bool is_https(const std::string& url) { return ascii::starts_with_ignoring_case(url, "https://"); }

// Why a finished transfer that stopped at a redirect is not a reply: "" when it did not stop at
// one. A redirect is still pending when curl reports where it would lead.
std::string unfollowed_redirect(CURL* easy, long status, const std::string& url) {
  // The pointer belongs to the easy handle, hence the copy into a string below. A 3xx status
  // without a target, such as 304, counts as an ordinary reply.
  char* target = nullptr;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
  if (status < 300 || status > 399 || target == nullptr) return {};
  std::string where = target;
  if (!is_https(url)) return "a redirect from a plain-HTTP URL is not followed (to " + where + ")";
  return "a redirect to " + where + " is not followed: only https URLs are";
}

// Where a transfer that curl stopped for its redirect rule would have gone, "" when it did not
// stop for that.
std::string refused_redirect_target(CURL* easy, int curl_code) {
  // The redirect count tells a redirect that curl refused from a first URL whose protocol it does
  // not support; both end with the same code.
  long redirects = 0;
  char* url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
  if (curl_code != CURLE_UNSUPPORTED_PROTOCOL || redirects == 0 || url == nullptr) return {};
  return url;
}

std::string too_large(std::size_t bound) {
  return "the reply is larger than " + std::to_string(bound) + " bytes";
}

long whole_milliseconds(double seconds) {
  // A tiny positive limit must not round to 0, which curl reads as "use the default": 0.0002 s is
  // 0.2 ms and becomes 1 ms. The upper bound keeps the cast to long in range.
  return static_cast<long>(std::clamp(seconds * 1000.0, 1.0, static_cast<double>(LONG_MAX / 2)));
}

// The request's bounds as curl options; zero leaves curl's own default.
void apply_limits(CURL* easy, const HttpLimits& limits) {
  if (limits.connect_seconds > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, whole_milliseconds(limits.connect_seconds));
  // curl's low-speed rule needs both a rate and a duration, so one without the other sets nothing.
  if (limits.low_speed_bytes_per_second > 0 && limits.low_speed_seconds > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes_per_second);
    // This option takes whole seconds, so the duration is rounded up: 2.5 becomes 3 and 0.2
    // becomes 1.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max(1.0, std::ceil(limits.low_speed_seconds))));
  }
  if (limits.total_seconds > 0)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, whole_milliseconds(limits.total_seconds));
}

// Why curl gave a transfer up when one of the request's bounds ended it, "" otherwise.
std::string limit_problem(int curl_code, const HttpLimits& limits, std::size_t max_body,
                          const char* detail) {
  auto seconds = [](double s) {
    std::string text = std::to_string(s);
    // to_string gives six decimals: 2.5 arrives as "2.500000" and leaves as "2.5"; 10 shrinks to
    // "10." and then loses the point. The search stops at the point, so the zero of 10 survives.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  };
  std::string why = detail != nullptr && detail[0] != '\0' ? std::string(" (") + detail + ")" : "";
  switch (curl_code) {
    case CURLE_FILESIZE_EXCEEDED:
      return too_large(max_body) + why;
    // curl uses one code for the three time limits, so its message text has to tell them apart.
    // "onnect" matches both "Connection" and "connect". The total limit is the fallback, and with
    // none set finish() goes on to curl's own message.
    case CURLE_OPERATION_TIMEDOUT:
      if (limits.low_speed_bytes_per_second > 0 && detail != nullptr &&
          std::strstr(detail, "too slow") != nullptr)
        return "the transfer stayed slower than " +
               std::to_string(limits.low_speed_bytes_per_second) + " bytes per second for " +
               seconds(limits.low_speed_seconds) + " s" + why;
      if (detail != nullptr && std::strstr(detail, "onnect") != nullptr &&
          limits.connect_seconds > 0)
        return "no connection within " + seconds(limits.connect_seconds) + " s" + why;
      if (limits.total_seconds > 0)
        return "the request took longer than " + seconds(limits.total_seconds) + " s" + why;
      return {};
    default:
      return {};
  }
}

}  // namespace

// One request in flight with everything curl points at while it runs. curl holds raw addresses of
// this object, its error buffer and the request body, so it must not be copied or moved; the map
// stores a unique_ptr, which keeps the address fixed.
struct CurlHttpClient::Transfer {
  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    // The easy handle goes before the header list, which it still refers to. It must have left the
    // multi handle by now.
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }

  // Called by curl on the client's thread during poll()/wait(). Must not throw.
  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    // Testing bytes first keeps the subtraction from wrapping. With a bound of 10 and 7 bytes
    // held, 3 more fit exactly, while 4 are refused because 7 > 6. This also bounds replies that
    // announce no length.
    if (bytes > self->max_body || self->body.size() > self->max_body - bytes) {
      self->body_problem = too_large(self->max_body);
      return 0;  // aborts the transfer with a write error
    }
    try {
      self->body.append(data, bytes);
    } catch (const std::bad_alloc&) {
      // An exception must not pass through curl's C code, so the failure is noted here for
      // finish() to report.
      self->body_problem = "out of memory for the reply";
      return 0;
    }
    return bytes;
  }

  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::shared_ptr<HttpCall> call;
  HttpRequest request;  // owns the bytes that curl sends
  std::string body;
  std::size_t max_body = kMaxBodyBytes;
  // Set by on_body when it aborts; finish() prefers it to curl's general write error.
  std::string body_problem;
  char error[CURL_ERROR_SIZE] = {};
  // Tells the client's destructor whether the handle still has to be taken out of the multi
  // handle.
  bool in_multi = false;
};

CurlHttpClient::CurlHttpClient(std::string ca_file) : ca_file_(std::move(ca_file)) {
  init_curl_once();
  // May be null on failure; send() checks for that, so no transfer is ever stored without a multi
  // handle.
  multi_ = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
  // Completes every open call, so its holder is not left waiting for a reply. The order matters to
  // curl: handles leave the multi handle, clear() then cleans them up, and the multi handle goes
  // last.
  for (auto& [easy, transfer] : transfers_) {
    HttpResponse response;
    response.error = "the HTTP client was shut down";
    transfer->call->complete(std::move(response));
    if (transfer->in_multi) curl_multi_remove_handle(multi_, easy);
  }
  transfers_.clear();
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

std::shared_ptr<HttpCall> CurlHttpClient::send(HttpRequest request) {
  if (multi_ == nullptr) return failed_call("the HTTP client could not be initialised");
  if (!is_token_method(request.method)) {
    return failed_call("unsupported HTTP method \"" + request.method + "\"");
  }
  if (has_line_break_or_nul(request.content_type)) {
    return failed_call("the content type holds a line break");
  }
  if (has_line_break_or_nul(request.accept)) {
    return failed_call("the Accept header holds a line break");
  }
  if (std::string problem = url_problem(request.url); !problem.empty()) {
    return failed_call(problem);
  }

  auto transfer = std::make_unique<Transfer>();
  transfer->easy = curl_easy_init();
  if (transfer->easy == nullptr) return failed_call("out of memory");
  // The request moves to its final place before any option is set, because curl keeps a pointer to
  // the body and does not copy it.
  transfer->request = std::move(request);
  transfer->call = std::make_shared<HttpCall>();
  CURL* easy = transfer->easy;
  const HttpRequest& req = transfer->request;

  curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // An https request may be redirected, but not down to plain http; curl then stops with an
  // unsupported-protocol error that finish() words as a refused redirect.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // With following off, curl ends a redirected plain-http request successfully with its 3xx
  // status, and unfollowed_redirect() turns that into an error.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, is_https(req.url) ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  // Zero keeps the kMaxBodyBytes default.
  if (req.limits.max_body_bytes > 0) transfer->max_body = req.limits.max_body_bytes;
  // A reply that announces a longer body is refused before any of it is read.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->max_body));
  apply_limits(easy, req.limits);

  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host; VERIFYPEER above checks the
  // certificate chain.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file_.empty()) {
    // The file alone is trusted: the built-in certificate folder is switched off too.
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file_.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }

  // The body goes out with its length up front; curl's "Expect: 100-continue" and its default
  // form Content-Type are switched off, so the only headers besides curl's Host and Accept are
  // the caller's Content-Type and the Content-Length.
  bool sends_body = req.method == "POST" || !req.body.empty();
  // A header name with nothing after the colon tells curl to leave that header out.
  transfer->headers = curl_slist_append(transfer->headers, "Expect:");
  if (!req.content_type.empty()) {
    std::string line = "Content-Type: " + req.content_type;
    transfer->headers = curl_slist_append(transfer->headers, line.c_str());
  } else if (sends_body) {
    transfer->headers = curl_slist_append(transfer->headers, "Content-Type:");
  }
  if (!req.accept.empty()) {
    std::string line = "Accept: " + req.accept;
    transfer->headers = curl_slist_append(transfer->headers, line.c_str());
  }
  if (transfer->headers == nullptr) return failed_call("out of memory");
  // curl does not copy the list either, so the Transfer owns it until the easy handle is gone.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);

  if (sends_body) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // The explicit size lets a body hold NUL bytes, since curl would otherwise measure it as a C
    // string. An empty POST sends length 0.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
    // The POST set-up makes curl send the body; this replaces just the method word, so a PUT with
    // a body goes out as PUT.
    if (req.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  } else if (req.method == "HEAD") {
    // Also tells curl to expect no reply body, which a custom method word alone would not do.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (req.method != "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return failed_call("out of memory");
  transfer->in_multi = true;
  // Taken before the move below, which leaves transfer empty.
  std::shared_ptr<HttpCall> call = transfer->call;
  transfers_.emplace(easy, std::move(transfer));
  return call;
}

// Builds the response while the easy handle is still alive, since the status, content type and
// redirect target are read from it. Error texts are tried from the most specific to the most
// general: refused redirect, on_body's reason, a request limit, curl's message, and last the text
// for the code.
void CurlHttpClient::finish(Transfer& transfer, int curl_code) {
  HttpResponse response;
  if (curl_code == CURLE_OK) {
    long status = 0;
    char* content_type = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_TYPE, &content_type);
    std::string refused = unfollowed_redirect(transfer.easy, status, transfer.request.url);
    if (!refused.empty()) {
      response.error = std::move(refused);
    } else {
      // An HTTP error status such as 404 is still a reply: status and body are passed on and error
      // stays empty.
      response.status = status;
      if (content_type != nullptr) response.content_type = content_type;
      response.body = std::move(transfer.body);
    }
  } else if (std::string target = refused_redirect_target(transfer.easy, curl_code);
             !target.empty()) {
    response.error = "a redirect to " + target + " is not followed: only https URLs are";
  } else if (!transfer.body_problem.empty()) {
    response.error = transfer.body_problem;
  } else if (std::string limit = limit_problem(curl_code, transfer.request.limits,
                                               transfer.max_body, transfer.error);
             !limit.empty()) {
    response.error = std::move(limit);
  } else if (transfer.error[0] != '\0') {
    response.error = transfer.error;
  } else {
    response.error = curl_easy_strerror(static_cast<CURLcode>(curl_code));
  }
  transfer.call->complete(std::move(response));
}

void CurlHttpClient::poll() {
  // Also covers a client without a multi handle, as its map stays empty.
  if (transfers_.empty()) return;
  int running = 0;
  curl_multi_perform(multi_, &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    CURLcode result = message->data.result;  // read before the handle is removed
    auto it = transfers_.find(easy);
    if (it == transfers_.end()) continue;
    // finish() comes first because it reads from the handle. The handle then leaves the multi
    // handle before erase() destroys the Transfer and cleans it up.
    finish(*it->second, result);
    curl_multi_remove_handle(multi_, easy);
    transfers_.erase(it);
  }
}

// Sleeps until a transfer has activity or the time is up, then does one poll(). 0.25 becomes 250
// ms and a negative time becomes 0. With nothing pending it returns at once instead of sleeping.
void CurlHttpClient::wait(double max_seconds) {
  if (transfers_.empty()) return;
  double ms = std::clamp(max_seconds * 1000.0, 0.0, static_cast<double>(INT_MAX));
  curl_multi_poll(multi_, nullptr, 0, static_cast<int>(ms), nullptr);
  poll();
}

// Counts transfers whose call is not completed yet; requests that send() turned down are not among
// them.
std::size_t CurlHttpClient::pending() const { return transfers_.size(); }

std::unique_ptr<HttpClient> make_device_http_client(const std::string& ca_file) {
  return std::make_unique<CurlHttpClient>(ca_file);
}

}  // namespace snowy
