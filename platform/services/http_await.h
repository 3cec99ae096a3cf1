#pragma once
// Waiting for an HTTP reply inside a task:
//
//   HttpRequest request;  // a GET
//   request.url = url;
//   HttpResponse reply = co_await http_request(services(world()).http, std::move(request));
//
// Build the request as a named local first: g++ 12 mis-destroys a braced temporary written
// inside a co_await expression (its strings are freed from the wrong place).
//
// The request is sent when the task reaches the co_await; the task resumes in the task phase of
// a later frame once the reply (or the failure) is in. If the task dies first, the call is
// cancelled and its reply dropped.
//
// A component that must never hold more than one request of a kind in flight keeps a
// RequestSlot per kind, passes it with each request of that kind, and asks busy() first.

#include <memory>

#include "platform/core/task.h"
#include "platform/services/http_client.h"

namespace snowy {

// The one request of a kind that its owner has in flight.
class RequestSlot {
 public:
  // True while the last request sent through this slot is neither answered nor failed.
  bool busy() const { return call_ && !call_->done(); }
  void hold(std::shared_ptr<HttpCall> call) { call_ = std::move(call); }

 private:
  std::shared_ptr<HttpCall> call_;
};

class HttpAwaiter {
 public:
  HttpAwaiter(HttpClient* client, HttpRequest request, RequestSlot* slot = nullptr)
      : client_(client), request_(std::move(request)), slot_(slot) {}
  HttpAwaiter(const HttpAwaiter&) = delete;
  HttpAwaiter& operator=(const HttpAwaiter&) = delete;
  ~HttpAwaiter() {
    if (call_ && !call_->done()) call_->cancel();
  }

  bool await_ready() {
    if (!client_) return true;  // no network at all: the reply is a failure at once
    call_ = client_->send(std::move(request_));
    if (slot_) slot_->hold(call_);  // the slot's owner is running this task right now
    return call_->done();
  }
  void await_suspend(std::coroutine_handle<TaskPromise> h) {
    auto call = call_;
    TaskState& state = *h.promise().state();
    suspend_task(state, h, WaitKind::until);
    state.ready = [call] { return call->done(); };
  }
  HttpResponse await_resume() {
    if (!call_) {
      HttpResponse failed;
      failed.error = "no HTTP client";
      return failed;
    }
    return call_->response();
  }

 private:
  HttpClient* client_;
  HttpRequest request_;
  RequestSlot* slot_;
  std::shared_ptr<HttpCall> call_;
};

// `slot` (may be null) is told of the call when it is sent; it must outlive that moment only.
inline HttpAwaiter http_request(HttpClient* client, HttpRequest request,
                                RequestSlot* slot = nullptr) {
  return HttpAwaiter(client, std::move(request), slot);
}

}  // namespace snowy
