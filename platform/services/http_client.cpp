/*
 * Settles a call once, with its reply or a cancel.
 */
#include "platform/services/http_client.h"

#include <utility>

#include "platform/services/text_decoding.h"

namespace snowy {

std::string HttpResponse::text() const { return decode_to_utf8(body, content_type); }

void HttpCall::cancel() {
  if (done_) return;
  cancelled_ = true;
  done_ = true;
  response_ = HttpResponse{};
  response_.error = "cancelled";
}

void HttpCall::complete(HttpResponse response) {
  // A reply that arrives after cancel() is dropped, so the waiter keeps the "cancelled" error.
  if (done_) return;
  response_ = std::move(response);
  done_ = true;
}

HttpClient::~HttpClient() = default;

}  // namespace snowy
