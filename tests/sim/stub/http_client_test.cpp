/*
 * Checks the HTTP client against real loopback servers: what it puts on the wire, how it reports
 * replies and failures, which redirects and certificates it accepts, and how long its calls live.
 * Most tests add rules to the fixture's TLS stub, run a request to its end, then compare the
 * response with the request the stub recorded. A small clear-text server stands in where traffic
 * must arrive, or must be shown not to arrive, without TLS. The lifetime tests use send() directly
 * and drive the client by hand, waiting until the stub holds a request before they cancel, stop or
 * destroy anything.
 */
#include "platform/services/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "sim/stub/entry_stub.h"
#include "tests/support/loopback_stub_test.h"

namespace snowy {
namespace {

using namespace std::string_literals;

using sim::EntryStub;
using sim::StubRequest;
using testing::TempDir;

// A port on 127.0.0.1 that nothing listens on.
int closed_port() {
  // The zeroed address asks for port 0, so the system picks a free port and getsockname reads it
  // back. The socket never listens, and after the close a connection to that port is refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// The generator is seeded with a fixed number, so a given size and seed yield the same bytes on
// every run and a failure can be repeated.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

// A plain-HTTP server on 127.0.0.1 that gives every request the same reply, by default the entry
// number "99999", as a host in the path of a clear-text request could. Records what it received.
class PlainHttpServer {
 public:
  explicit PlainHttpServer(
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n99999")
      : reply_(std::move(reply)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 8);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket already listens and reply_, port_ and the mutex are ready.
    // Clients may connect as soon as the constructor returns, because the system queues them until
    // accept is called.
    thread_ = std::thread([this] { serve(); });
  }
  ~PlainHttpServer() {
    // The order matters: shutdown makes accept return an error, which ends serve(); join waits for
    // that; only then is the descriptor closed, so the thread cannot use a number that has been
    // given to another socket.
    shutdown(fd_, SHUT_RDWR);  // ends the blocked accept
    thread_.join();
    close(fd_);
  }
  std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  // Everything received so far, all connections in order.
  std::string received() {
    // The server thread may be appending at the same moment, so the copy is made under the lock.
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void serve() {
    for (;;) {
      // Connections are handled one after another, each with a single read, the fixed reply and a
      // close. A client that sends nothing and closes gets the same treatment but adds nothing to
      // the record.
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[64 * 1024];
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n > 0) {
        // The lock covers the append alone and is released before the reply is sent, so by the
        // time a client has its answer the request is already visible in received().
        std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
      }
      send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      close(client);
    }
  }

  // Set before the thread starts and constant afterwards, so serve() reads it without the lock.
  const std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string received_;
};

class HttpClientTest : public testing::LoopbackStubTest {
 protected:
  HttpResponse get(const std::string& target) {
    return run(*client_, HttpRequest{"GET", url(target), "", ""});
  }
};

TEST_F(HttpClientTest, GetsATextReplyOverVerifiedTlsWithNoHeadersOfItsOwn) {
  stub_.add_answer("GET", "/Train/api/select.php?id=7", "a,b,c,d,e,7");

  HttpResponse response = get("/Train/api/select.php?id=7");

  EXPECT_EQ(response.error, "");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(response.body, "a,b,c,d,e,7");
  EXPECT_EQ(response.text(), "a,b,c,d,e,7");

  std::vector<StubRequest> requests = stub_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/Train/api/select.php?id=7");
  // rfind with position 0 tests for a prefix: the raw request has to begin with exactly this line.
  EXPECT_EQ(requests[0].raw.rfind("GET /Train/api/select.php?id=7 HTTP/1.1\r\n", 0), 0u);
  std::vector<std::string> names;
  for (const auto& [name, value] : requests[0].headers) names.push_back(name);
  // The comparison covers order and number, so a header that the client added by itself would fail
  // here.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Accept"}));
  EXPECT_EQ(requests[0].header("host"), "127.0.0.1:" + std::to_string(port_));
}

TEST_F(HttpClientTest, SendsTheAcceptHeaderItIsGivenInPlaceOfTheDefault) {
  stub_.add_answer("GET", "/Train/api/select.php?id=7", "a,b,c");
  HttpRequest request{"GET", url("/Train/api/select.php?id=7"), "", ""};
  request.accept = "text/plain; layout=map";
  EXPECT_EQ(run(*client_, request).body, "a,b,c");
  // The line break would turn the rest of the value into a header line of its own. The client has
  // to report an error before sending, which leaves the first request as the only one recorded.
  request.accept = "text/plain\r\nX-Injected: 1";
  EXPECT_NE(run(*client_, request).error, "");
  std::vector<StubRequest> requests = stub_.requests();
  ASSERT_EQ(requests.size(), 1u) << "a header with a line break is never sent";
  EXPECT_EQ(requests[0].header("Accept"), "text/plain; layout=map");
  EXPECT_EQ(requests[0].headers.size(), 2u) << requests[0].raw;
}

TEST_F(HttpClientTest, ReplyTextIsDecodedFromTheCharsetTheServerNames) {
  // Two characters of two bytes each in GBK. The body must keep these four bytes, while text()
  // returns the same characters in UTF-8.
  const std::string gbk = "\xD1\xA9\xCC\x96";  // 雪號
  stub_.add_answer("GET", "/gbk", gbk, 200, "text/plain; charset=GBK");
  stub_.add_answer("GET", "/none", "7", 200, "");

  HttpResponse response = get("/gbk");
  EXPECT_EQ(response.body, gbk);
  EXPECT_EQ(response.text(), "雪號");

  HttpResponse plain = get("/none");
  EXPECT_EQ(plain.content_type, "");
  EXPECT_EQ(plain.text(), "7");
}

TEST_F(HttpClientTest, LocalhostIsCoveredByTheStubCertificateToo) {
  stub_.add_answer("GET", "/", "ok");
  HttpResponse response =
      run(*client_, HttpRequest{"GET", "https://localhost:" + std::to_string(port_) + "/", "", ""});
  EXPECT_EQ(response.error, "");
  EXPECT_EQ(response.body, "ok");
}

TEST_F(HttpClientTest, PostSendsBodyAndContentTypeWithItsLengthUpFront) {
  const std::string type =
      "multipart/form-data; boundary=\"0123456789abcdefghijABCDEFGHIJ0123456789\"";
  std::string body = "\r\n--0123456789abcdefghijABCDEFGHIJ0123456789\r\n";
  // The s suffix keeps the two NUL bytes, which would cut a C string short. They show that the
  // body is sent by its length.
  body += "\x89PNG\r\n\x1a\n\0\0\xff"s;
  // A status of 500 with a body is still a complete reply: error stays empty, and the status and
  // body reach the caller unchanged, line feed included.
  stub_.add_answer("POST", "/Train/api/upload.php", "1234\n", 500);

  HttpResponse response =
      run(*client_, HttpRequest{"POST", url("/Train/api/upload.php"), type, body});

  EXPECT_EQ(response.error, "");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "1234\n");
  std::vector<StubRequest> requests = stub_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const StubRequest& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.body, body);
  EXPECT_EQ(sent.header("Content-Type"), type);
  EXPECT_EQ(sent.header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(sent.header("Transfer-Encoding"), "");
  // An Expect header would make the client hold back the body until the server sent an interim
  // answer.
  EXPECT_EQ(sent.header("Expect"), "");
  EXPECT_EQ(sent.headers.size(), 4u) << sent.raw;  // Host, Accept, Content-Type, Content-Length
  ASSERT_GE(sent.raw.size(), body.size() + 4);
  // Takes the body's length plus 4 bytes from the end, so the blank line that closes the headers
  // must stand directly before an unaltered body.
  EXPECT_EQ(sent.raw.substr(sent.raw.size() - body.size() - 4), "\r\n\r\n" + body);
}

TEST_F(HttpClientTest, PostWithAnEmptyBodySendsAZeroLengthAndNoDefaultType) {
  // No rule is added, so the 404 is the stub's default answer; it records the request all the
  // same. For a POST without a type libcurl would by itself name a form type, which must not
  // appear.
  HttpResponse response = run(*client_, HttpRequest{"POST", url("/empty"), "", ""});
  EXPECT_EQ(response.status, 404);
  std::vector<StubRequest> requests = stub_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Content-Length"), "0");
  EXPECT_EQ(requests[0].header("Content-Type"), "");
}

TEST_F(HttpClientTest, TenMegabytesOfBinaryGoUpAndComeBackExactly) {
  // 10 << 20 is 10485760 bytes. Different seeds for the two directions mean that a reply merely
  // echoing the upload would be noticed.
  const std::string up = random_bytes(10 << 20, 1);
  const std::string down = random_bytes(10 << 20, 2);
  stub_.add_answer("POST", "/big", down, 200, "application/octet-stream");

  HttpResponse response =
      run(*client_, HttpRequest{"POST", url("/big"), "application/octet-stream", up});

  EXPECT_EQ(response.error, "");
  // Compared inside EXPECT_TRUE so that a mismatch prints a size and not megabytes of binary data.
  EXPECT_TRUE(response.body == down) << "reply body differs, " << response.body.size() << " bytes";
  std::vector<StubRequest> requests = stub_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].body == up) << "request body differs";
  EXPECT_EQ(requests[0].header("Expect"), "");
  EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(up.size()));
}

TEST_F(HttpClientTest, FailedRequestsCompleteWithAnErrorAndNoBody) {
  stub_.add_fail("GET", "/fail");
  // The cases cover connections that fail, addresses and schemes that are not accepted, and a
  // method or type whose line break would add lines to the request.
  const struct {
    const char* what;
    HttpRequest request;
  } cases[] = {
      {"refused", {"GET", "https://127.0.0.1:" + std::to_string(closed_port()) + "/", "", ""}},
      {"closed without an answer", {"GET", url("/fail"), "", ""}},
      {"plain HTTP to the TLS port",
       {"GET", "http://127.0.0.1:" + std::to_string(port_) + "/", "", ""}},
      {"bad URL", {"GET", "https://", "", ""}},
      {"not a URL", {"GET", "Train/api/select.php?id=1", "", ""}},
      {"file scheme", {"GET", "file:///etc/hostname", "", ""}},
      {"ftp scheme", {"GET", "ftp://127.0.0.1/", "", ""}},
      {"bad method", {"GET /x HTTP/1.1\r\n", url("/"), "", ""}},
      {"header injection in the type", {"POST", url("/"), "text/plain\r\nX-Evil: 1", "x"}},
  };
  for (const auto& c : cases) {
    HttpResponse response = run(*client_, c.request);
    // Status 0, an empty body and a non-empty error together mark a request that got no usable
    // reply, whether it failed before or after connecting.
    EXPECT_EQ(response.status, 0) << c.what;
    EXPECT_EQ(response.body, "") << c.what;
    EXPECT_NE(response.error, "") << c.what;
  }
  // Requests turned down before any transfer must not stay in the count either.
  EXPECT_EQ(client_->pending(), 0u);
}

TEST_F(HttpClientTest, RedirectsAreFollowedFromHttpsToHttpsOnlyAndAFewAtMost) {
  PlainHttpServer plain;
  stub_.add_redirect("GET", "/moved", 302, url("/here"));
  stub_.add_answer("GET", "/here", "1234");
  // A 307 asks for the same method and body again, so following it would send the whole form in
  // clear text.
  stub_.add_redirect("POST", "/Train/api/upload.php", 307, plain.url("/Train/api/upload.php"));
  stub_.add_redirect("GET", "/Train/api/select.php?id=", 302, plain.url("/select"));
  stub_.add_redirect("GET", "/loop", 301, url("/loop"));

  HttpResponse followed = get("/moved");
  EXPECT_EQ(followed.error, "");
  EXPECT_EQ(followed.body, "1234");

  HttpResponse form = run(*client_, HttpRequest{"POST", url("/Train/api/upload.php"),
                                                "multipart/form-data; boundary=b", "school=Snowy"});
  HttpResponse number = get("/Train/api/select.php?id=");
  for (const HttpResponse& refused : {form, number}) {
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.body, "");
    // The message has to name the refused destination, from the scheme to the slash after the
    // port.
    EXPECT_NE(refused.error.find("redirect to " + plain.url("/")), std::string::npos)
        << refused.error;
  }
  EXPECT_EQ(plain.received(), "") << "a request went out in clear text";

  HttpResponse loop = get("/loop");
  EXPECT_EQ(loop.status, 0);
  EXPECT_NE(loop.error, "");
  std::size_t loop_requests = 0;
  // Each comparison adds 0 or 1, which counts the requests for this one target among all those
  // recorded.
  for (const StubRequest& request : stub_.requests()) loop_requests += request.target == "/loop";
  // The first request is not a redirect, hence the extra one: a limit of 3, say, would give 4
  // requests.
  EXPECT_EQ(loop_requests, static_cast<std::size_t>(CurlHttpClient::kMaxRedirects) + 1);
}

TEST_F(HttpClientTest, ARedirectFromPlainHttpIsNotFollowed) {
  stub_.add_answer("GET", "/here", "1234");
  // The redirect leads to an https address with an answer waiting, so the refusal can only come
  // from the clear-text start. The stub's count of 0 below confirms that the client did not go
  // there.
  PlainHttpServer plain("HTTP/1.1 302 Found\r\nLocation: " + url("/here") +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  HttpResponse response = run(*client_, HttpRequest{"GET", plain.url("/"), "", ""});
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.body, "");
  EXPECT_NE(response.error.find("redirect"), std::string::npos) << response.error;
  EXPECT_EQ(stub_.request_count(), 0u);
}

TEST_F(HttpClientTest, OnlyTheConfiguredCaFileIsTrusted) {
  stub_.add_answer("GET", "/", "ok");
  TempDir other_dir;
  // A second stub supplies an authority file that is valid in itself but does not belong to the
  // server being called.
  EntryStub other(other_dir.path());
  ASSERT_NE(other.start(), 0) << other.error();

  CurlHttpClient system_store("");
  CurlHttpClient wrong_authority(other.ca_file());
  CurlHttpClient missing_file(dir_.path() + "/no-such-ca.pem");
  for (CurlHttpClient* client : {&system_store, &wrong_authority, &missing_file}) {
    HttpResponse response = run(*client, HttpRequest{"GET", url("/"), "", ""});
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.body, "");
    EXPECT_NE(response.error, "");
  }
  EXPECT_EQ(stub_.request_count(), 0u) << "a request went out over an unverified connection";
}

TEST_F(HttpClientTest, HeldRequestStaysPendingUntilTheStubLetsGo) {
  stub_.add_wait("GET", "/hold");
  std::shared_ptr<HttpCall> call = client_->send(HttpRequest{"GET", url("/hold"), "", ""});

  // The request must have reached the stub first; otherwise a call that was merely slow to connect
  // would also look pending.
  ASSERT_TRUE(drive_until(*client_, [&] { return stub_.held_count() == 1; }));
  // Lets the client work a little longer, so that a call which ended too early would show up in
  // the checks below.
  client_->wait(0.1);
  EXPECT_FALSE(call->done());
  EXPECT_EQ(client_->pending(), 1u);
  EXPECT_EQ(stub_.held_count(), 1u);

  // Stopping closes the held connection without an answer, which the client then reports as an
  // error.
  stub_.stop();
  ASSERT_TRUE(drive_until(*client_, [&] { return call->done(); }));
  EXPECT_EQ(call->response().status, 0);
  EXPECT_NE(call->response().error, "");
  EXPECT_EQ(client_->pending(), 0u);
}

TEST_F(HttpClientTest, CancelledCallIsDoneAtOnceWhileItsTransferRunsOut) {
  stub_.add_wait("GET", "/hold");
  stub_.add_answer("GET", "/next", "next");
  std::shared_ptr<HttpCall> call = client_->send(HttpRequest{"GET", url("/hold"), "", ""});
  ASSERT_TRUE(drive_until(*client_, [&] { return stub_.held_count() == 1; }));

  call->cancel();
  EXPECT_TRUE(call->done());
  EXPECT_TRUE(call->cancelled());
  EXPECT_EQ(call->response().error, "cancelled");
  call->cancel();  // again: nothing changes
  // A call keeps its first outcome: the late reply with status 200 is dropped, and the body stays
  // empty.
  call->complete(HttpResponse{200, "", "late", ""});
  EXPECT_EQ(call->response().body, "");
  EXPECT_EQ(client_->pending(), 1u);  // the held transfer still counts, as the stub's hold does

  // The held transfer must not block others on the same client.
  EXPECT_EQ(get("/next").body, "next");
  stub_.stop();
  ASSERT_TRUE(drive_until(*client_, [&] { return client_->pending() == 0; }));
  // The transfer has now ended with a failure of its own, which must not replace the earlier
  // "cancelled".
  EXPECT_EQ(call->response().error, "cancelled");
}

TEST_F(HttpClientTest, CallsWhoseWaiterLetGoStillRunToTheirEnd) {
  stub_.add_answer("GET", "/a", "a");
  stub_.add_wait("GET", "/hold");
  // The returned pointer is thrown away, so the client itself has to keep the call alive until its
  // transfer ends.
  client_->send(HttpRequest{"GET", url("/a"), "", ""});  // dropped at once
  client_->send(HttpRequest{"GET", url("/hold"), "", ""});
  EXPECT_EQ(client_->pending(), 2u);

  ASSERT_TRUE(drive_until(*client_, [&] { return client_->pending() == 1; }));
  // Without this wait the stub could stop before /hold arrived, and the list of targets below
  // would lack it.
  ASSERT_TRUE(drive_until(*client_, [&] { return stub_.held_count() == 1; }));
  stub_.stop();
  ASSERT_TRUE(drive_until(*client_, [&] { return client_->pending() == 0; }));
  std::vector<std::string> targets;
  for (const StubRequest& request : stub_.requests()) targets.push_back(request.target);
  std::sort(targets.begin(), targets.end());  // the two connections race each other
  EXPECT_EQ(targets, (std::vector<std::string>{"/a", "/hold"}));
}

TEST_F(HttpClientTest, CallsOutliveTheirClient) {
  stub_.add_wait("GET", "/hold");
  std::shared_ptr<HttpCall> call = client_->send(HttpRequest{"GET", url("/hold"), "", ""});
  ASSERT_TRUE(drive_until(*client_, [&] { return stub_.held_count() == 1; }));

  // Destroying the client has to complete its open calls with an error. With no client left to
  // drive, done() must already be true on the next line.
  client_.reset();

  ASSERT_TRUE(call->done());
  EXPECT_EQ(call->response().status, 0);
  EXPECT_NE(call->response().error, "");
  // The call is finished and its client is gone, so cancelling must do nothing and must not reach
  // back into the client.
  call->cancel();
}

}  // namespace
}  // namespace snowy
