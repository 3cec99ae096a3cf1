// The bounds of a request against servers that misbehave on purpose: real sockets on the
// loopback of a network of the test's own (tests/support/private_namespace.h).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/http_client.h"
#include "sim/stub/entry_stub.h"
#include "tests/support/private_namespace.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

using testing::Namespace;
using testing::run_isolated;

// A TCP server on 127.0.0.1 that hands every connection to `serve` on a thread of its own, or,
// without one, accepts nothing at all (the kernel still completes the TCP handshake).
class RawServer {
 public:
  using Serve = std::function<void(int fd, RawServer& server)>;
  explicit RawServer(Serve serve = nullptr) : serve_(std::move(serve)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (serve_) acceptor_ = std::thread([this] { accept_all(); });
  }
  ~RawServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : connections_) t.join();
    ::close(fd_);
  }
  std::string url(const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/x";
  }
  bool stopping() const { return stopping_; }
  std::atomic<std::size_t> sent{0};  // body bytes the handlers got out

 private:
  void accept_all() {
    for (;;) {
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      connections_.emplace_back([this, client] {
        char request[8192];
        ssize_t ignored = ::recv(client, request, sizeof request, 0);
        (void)ignored;
        serve_(client, *this);
        ::close(client);
      });
    }
  }

  Serve serve_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

bool send_all(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Sends `header`, then `piece` every `pause` until the peer goes or the server stops.
RawServer::Serve trickle(std::string header, std::string piece, std::chrono::milliseconds pause) {
  return [=](int fd, RawServer& server) {
    if (!send_all(fd, header)) return;
    while (!server.stopping() && send_all(fd, piece)) {
      server.sent += piece.size();
      std::this_thread::sleep_for(pause);
    }
  };
}

struct Outcome {
  HttpResponse response;
  double seconds = 0;
  bool done = false;
};

// Runs the request, driving the client for at most `give_up` seconds of real time.
Outcome fetch(HttpClient& client, HttpRequest request, double give_up = 8) {
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::shared_ptr<HttpCall> call = client.send(std::move(request));
  while (!call->done() && elapsed() < give_up) client.wait(0.05);
  return {call->response(), elapsed(), call->done()};
}

// Collects what failed in a body that runs in the child.
struct Checks {
  std::string failures;
  void expect(bool holds, const std::string& what) {
    if (!holds) failures += what + "\n";
  }
  void expect_error(const Outcome& o, const std::string& part, double within) {
    expect(o.done, "no end within the test's patience (" + std::to_string(o.seconds) + " s)");
    expect(o.response.error.find(part) != std::string::npos,
           "error \"" + o.response.error + "\" does not say \"" + part + "\"");
    expect(o.response.body.empty() && o.response.status == 0, "a failure carries no reply");
    expect(o.seconds < within, "took " + std::to_string(o.seconds) + " s");
  }
};

void expect_isolated_pass(const testing::IsolatedRun& run) {
  ASSERT_TRUE(run.ran);
  EXPECT_EQ(run.failure, "");
  if (!run.isolated) std::printf("(ran on the plain loopback: no network namespace here)\n");
}

HttpRequest get(const std::string& url, HttpLimits limits) {
  HttpRequest request;
  request.url = url;
  request.limits = limits;
  return request;
}

TEST(HttpLimits, AConnectionWithoutATlsHandshakeEndsAtTheConnectTimeOut) {
  expect_isolated_pass(run_isolated(Namespace::network, [] {
    RawServer silent;  // listens, never accepts: TCP is up, TLS never starts
    CurlHttpClient client;
    HttpLimits limits;
    limits.connect_seconds = 1;
    Checks checks;
    checks.expect_error(fetch(client, get(silent.url("https"), limits)), "no connection within 1 s",
                        5);
    return checks.failures;
  }));
}

TEST(HttpLimits, AServerThatAcceptsAndNeverAnswersEndsAtTheLowSpeedLimit) {
  expect_isolated_pass(run_isolated(Namespace::network, [] {
    testing::TempDir dir;
    sim::EntryStub stub(dir.path());
    int port = stub.start();
    if (port == 0) return "the stub did not start: " + stub.error();
    stub.add_wait("GET", "/x");  // TLS is up, the request is read, no answer comes
    CurlHttpClient client(stub.ca_file());
    HttpLimits limits;
    limits.low_speed_bytes_per_second = 1;
    limits.low_speed_seconds = 1;
    Checks checks;
    checks.expect_error(
        fetch(client, get("https://127.0.0.1:" + std::to_string(port) + "/x", limits)),
        "slower than 1 bytes per second for 1 s", 5);
    stub.stop();
    return checks.failures;
  }));
}

TEST(HttpLimits, TricklingRepliesEndAtTheLowSpeedOrTheOverallLimit) {
  expect_isolated_pass(run_isolated(Namespace::network, [] {
    Checks checks;
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    {
      // A byte every 200 ms is far below 100 bytes a second.
      RawServer slow(trickle(header, "x", std::chrono::milliseconds(200)));
      CurlHttpClient client;
      HttpLimits limits;
      limits.low_speed_bytes_per_second = 100;
      limits.low_speed_seconds = 1;
      checks.expect_error(fetch(client, get(slow.url(), limits)),
                          "slower than 100 bytes per second for 1 s", 5);
    }
    {
      // Fast enough for the low-speed limit, but the whole reply would take 50 s.
      RawServer steady(trickle(header, std::string(200, 'x'), std::chrono::milliseconds(100)));
      CurlHttpClient client;
      HttpLimits limits;
      limits.low_speed_bytes_per_second = 100;
      limits.low_speed_seconds = 1;
      limits.total_seconds = 1.5;
      checks.expect_error(fetch(client, get(steady.url(), limits)),
                          "the request took longer than 1.5 s", 5);
    }
    return checks.failures;
  }));
}

TEST(HttpLimits, RepliesAreRefusedByTheirLengthAndAbortedWhileTheyStream) {
  expect_isolated_pass(run_isolated(Namespace::network, [] {
    Checks checks;
    const std::string chunk(64 * 1024, 'x');
    HttpLimits limits;
    limits.max_body_bytes = 8 * 1024;
    {
      // A length far past the bound: refused before the body is read.
      RawServer announced(trickle("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n", chunk,
                                  std::chrono::milliseconds(0)));
      CurlHttpClient client;
      Outcome o = fetch(client, get(announced.url(), limits));
      checks.expect_error(o, "the reply is larger than 8192 bytes", 5);
    }
    {
      // No length at all (the body ends with the connection): aborted at the bound.
      RawServer endless(trickle("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", chunk,
                                std::chrono::milliseconds(0)));
      CurlHttpClient client;
      Outcome o = fetch(client, get(endless.url(), limits));
      checks.expect_error(o, "the reply is larger than 8192 bytes", 5);
      // What the socket buffers held when the client let go, not the 100 MB it was offered.
      checks.expect(endless.sent < (std::size_t{32} << 20),
                    "the server got " + std::to_string(endless.sent) + " bytes out");
    }
    {
      // A body within its bound comes whole.
      RawServer small([](int fd, RawServer&) {
        send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n42");
      });
      CurlHttpClient client;
      Outcome o = fetch(client, get(small.url(), limits));
      checks.expect(o.response.error.empty() && o.response.body == "42",
                    "a small reply: \"" + o.response.error + "\" \"" + o.response.body + "\"");
    }
    return checks.failures;
  }));
}

}  // namespace
}  // namespace snowy
