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

#include <memory>

#include "platform/core/task.h"
#include "platform/services/http_client.h"

namespace snowy {

class HttpAwaiter {
 public:
  HttpAwaiter(HttpClient* client, HttpRequest request)
      : client_(client), request_(std::move(request)) {}
  HttpAwaiter(const HttpAwaiter&) = delete;
  HttpAwaiter& operator=(const HttpAwaiter&) = delete;
  ~HttpAwaiter() {
    if (call_ && !call_->done()) call_->cancel();
  }

  bool await_ready() {
    if (!client_) return true;  // no network at all: the reply is a failure at once
    call_ = client_->send(std::move(request_));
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
  std::shared_ptr<HttpCall> call_;
};

inline HttpAwaiter http_request(HttpClient* client, HttpRequest request) {
  return HttpAwaiter(client, std::move(request));
}

}  // namespace snowy
