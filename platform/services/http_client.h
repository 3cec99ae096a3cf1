#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace snowy {

// How long a request may take and how much it may bring back. A zero leaves that bound to the
// client's own default (no time limit; kMaxBodyBytes of CurlHttpClient for the body).
struct HttpLimits {
  double connect_seconds = 0;  // to set up the connection, TLS handshake included
  // The transfer is given up once it has moved fewer than `low_speed_bytes_per_second` for
  // `low_speed_seconds` in a row (a server that accepts and never answers, or trickles).
  long low_speed_bytes_per_second = 0;
  double low_speed_seconds = 0;
  double total_seconds = 0;  // the whole request, from sending to the last byte of the reply
  // The reply body: refused from its Content-Length, else aborted once this much has arrived.
  std::size_t max_body_bytes = 0;
};

// One request as the app makes it. Only "http://" and "https://" URLs are fetched.
struct HttpRequest {
  std::string method = "GET";  // upper-case letters: GET, POST, HEAD, PUT, ...
  std::string url;
  std::string content_type;  // sent as the Content-Type header when not empty
  std::string body;          // bytes; sent with its length up front when not empty or a POST
  HttpLimits limits = {};
  std::string accept{};  // sent as the Accept header when not empty (else curl's "*/*")
};

// What came back. A request that got no reply (refused, reset, TLS failure, bad URL, cancelled)
// has status 0, an empty body and a readable `error`; one that got a reply, whatever its status,
// has an empty `error`.
struct HttpResponse {
  long status = 0;
  std::string content_type;  // the reply's Content-Type header, "" when it sent none
  std::string body;          // bytes, exactly as received
  std::string error;

  // The body as UTF-8 text, decoded from the charset named by `content_type` (UTF-8 when none
  // is named; the bytes unchanged when the charset is unknown or they are invalid in it).
  std::string text() const;
};

// The state of one request, shared by the client that runs it and whoever waits for it. Either
// side may let go first: a call whose waiter is gone still completes harmlessly, and one whose
// client is destroyed completes with an error.
//
// Requires: used on the thread that drives the client (no locking).
class HttpCall {
 public:
  HttpCall() = default;
  HttpCall(const HttpCall&) = delete;
  HttpCall& operator=(const HttpCall&) = delete;

  // True once a reply or a failure has been stored, or the call was cancelled.
  bool done() const { return done_; }
  bool cancelled() const { return cancelled_; }

  // The reply; meaningful once done(). Stays valid for the call's life.
  const HttpResponse& response() const { return response_; }

  // Drops the call: it is done at once with status 0, an empty body and the error "cancelled".
  // The transfer itself runs on to its end and its result is thrown away, so that a server sees
  // every request that was sent whatever became of its waiter, and the client's pending() counts
  // it until then. Does nothing to a call that is already done.
  void cancel();

  // Stores the result and marks the call done. Called by the client that runs the transfer (or
  // by a test double); does nothing once the call is done, so the first result wins.
  void complete(HttpResponse response);

 private:
  HttpResponse response_;
  bool done_ = false;
  bool cancelled_ = false;
};

// Sends requests and completes their calls. Implementations make progress only inside poll()
// and wait(), on the caller's thread: a call never completes behind the caller's back.
class HttpClient {
 public:
  HttpClient() = default;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  virtual ~HttpClient();

  // Starts a request; the returned call completes in a later poll() or wait(). A request that
  // cannot even start (bad URL, unsupported scheme or method) is completed at once with an error.
  virtual std::shared_ptr<HttpCall> send(HttpRequest request) = 0;

  // Advances every transfer as far as it can without blocking and completes finished calls.
  virtual void poll() = 0;

  // Blocks until some transfer made progress or `max_seconds` (real time) passed, then does what
  // poll() does. Returns at once when nothing is pending.
  virtual void wait(double max_seconds) = 0;

  // Transfers still running, those whose call was cancelled or whose waiter let go included.
  virtual std::size_t pending() const = 0;
};

// The device's own network client: libcurl on a desktop (trusting `ca_file`, or the system's
// store when it is ""), the browser's fetch in the web build, where the browser checks peers.
std::unique_ptr<HttpClient> make_device_http_client(const std::string& ca_file);

}  // namespace snowy

#include "platform/services/curl_http_client.h"
