#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "platform/services/http_client.h"

namespace snowy {

// The real client: libcurl's multi interface, on the caller's thread, no threads of its own.
// TLS peers are always verified, certificate and host name. Redirects are followed only from an
// https URL to an https URL, at most kMaxRedirects in a row; any other redirect completes the
// call with an error, so that nothing sent over TLS goes on in clear text (a 307 would re-send
// the whole body) and no plain-HTTP host answers in the server's place. The reply body is kept
// in memory, up to the request's max_body_bytes (kMaxBodyBytes when it names none): a reply
// whose Content-Length is larger is refused before its body is read, and one without a length
// is aborted as soon as it grows past the bound. A request that runs out of one of its times
// completes with an error that names the time.
class CurlHttpClient final : public HttpClient {
 public:
  static constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;
  static constexpr long kMaxRedirects = 3;

  // `ca_file`: a PEM file of certificates that is then the only trust anchor; "" trusts the
  // system's certificate store.
  explicit CurlHttpClient(std::string ca_file = "");
  // Calls still running are completed with the error "the HTTP client was shut down".
  ~CurlHttpClient() override;

  std::shared_ptr<HttpCall> send(HttpRequest request) override;
  void poll() override;
  void wait(double max_seconds) override;
  std::size_t pending() const override;

 private:
  struct Transfer;

  void finish(Transfer& transfer, int curl_code);

  std::string ca_file_;
  void* multi_ = nullptr;                                 // CURLM*, kept out of this header
  std::map<void*, std::unique_ptr<Transfer>> transfers_;  // by CURL* easy handle
};

}  // namespace snowy
