#pragma once
// A test with the simulator's loopback entry stub running and the real HTTP client trusting it,
// over verified TLS.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/services/http_client.h"
#include "sim/stub/entry_stub.h"
#include "tests/support/temp_dir.h"

namespace snowy::testing {

class LoopbackStubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = stub_.start();
    ASSERT_NE(port_, 0) << stub_.error();
    client_ = std::make_unique<CurlHttpClient>(stub_.ca_file());
  }

  std::string url(const std::string& target) const {
    return "https://127.0.0.1:" + std::to_string(port_) + target;
  }

  // Drives `client` until `done` holds, for at most about 20 s of real time.
  template <typename Done>
  static bool drive_until(HttpClient& client, Done done) {
    for (int i = 0; i < 400 && !done(); ++i) client.wait(0.05);
    return done();
  }

  // Sends the request and drives the client until its reply (or failure) is in.
  HttpResponse run(HttpClient& client, HttpRequest request) {
    std::shared_ptr<HttpCall> call = client.send(std::move(request));
    EXPECT_TRUE(drive_until(client, [&] { return call->done(); })) << "no reply in time";
    return call->response();
  }

  TempDir dir_;
  sim::EntryStub stub_{dir_.path()};
  int port_ = 0;
  std::unique_ptr<CurlHttpClient> client_;
};

}  // namespace snowy::testing
