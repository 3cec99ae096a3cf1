/*
 * Exercises the loopback HTTPS stub from the outside: how its rules pick an answer, what it
 * records, what it refuses and how it stops. Well-formed requests mostly go through the HTTP
 * client of the shared fixture, while RawClient opens its own socket to send malformed, partial or
 * silent traffic that a proper client would not produce. Tests add their rules first, send
 * requests, then compare the replies with the stub's own request list and counters. Since the stub
 * works concurrently with the test, a raw connection is read to its end, or a counter is polled,
 * before the stub's state is checked.
 */
#include "sim/stub/entry_stub.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/http_client.h"
#include "tests/support/loopback_stub_test.h"

namespace snowy::sim {
namespace {

using namespace std::string_literals;
using snowy::testing::TempDir;

// A client write to a socket that the stub closed must fail, not end the test program.
const bool kSigpipeIgnored = [] {
  // Runs during static initialisation, before any test. It is needed for the TLS path, as
  // SSL_write takes no flag like the MSG_NOSIGNAL that the plain send uses.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, so a
// comparison with a non-empty request still fails.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A TCP connection to the stub, with or without TLS, that sends exactly the bytes it is given.
// Reads give up after 10 s so that a broken stub fails the test instead of hanging it.
class RawClient {
 public:
  RawClient(int port, const std::string& ca_file, bool tls) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // For a plain connection ssl_ and ctx_ stay null, and the other methods test ssl_ to choose
    // between TLS and bare socket calls.
    if (!connected_ || !tls) return;
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(ctx_, ca_file.c_str(), nullptr);
    ssl_ = SSL_new(ctx_);
    SSL_set_verify(ssl_, SSL_VERIFY_PEER, nullptr);
    // Makes the handshake fail unless the certificate names 127.0.0.1. Together with
    // SSL_VERIFY_PEER this means that connected() on a TLS client also vouches for the stub's
    // certificate.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
    SSL_set_fd(ssl_, fd_);
    connected_ = SSL_connect(ssl_) == 1;
  }
  // SSL_set_fd does not hand over ownership of the descriptor, so it is closed separately, after
  // the SSL object that uses it. OpenSSL's error queue belongs to the thread; entries left there
  // could mislead the next TLS user on it.
  ~RawClient() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    close(fd_);
    ERR_clear_error();
  }
  // A copy would free the same TLS objects and close the same descriptor twice.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }

  bool send(std::string_view bytes) {
    if (ssl_ == nullptr) return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0;
    // SSL_write may take part of the data, so the rest is offered again. Empty input skips the
    // loop and counts as sent.
    while (!bytes.empty()) {
      int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Tells the stub that nothing more comes (a TLS close_notify).
  void finish_sending() {
    // Closes the sending direction only, so read_all() can still collect the reply afterwards. On
    // a plain connection it does nothing.
    if (ssl_ != nullptr) SSL_shutdown(ssl_);
  }

  // Everything the stub sends until it closes.
  std::string read_all() {
    std::string out;
    char buffer[4096];
    while (true) {
      int n = ssl_ != nullptr ? SSL_read(ssl_, buffer, sizeof buffer)
                              : static_cast<int>(recv(fd_, buffer, sizeof buffer, 0));
      // Zero means the stub closed, a negative value an error or the 10 s timeout. All of them end
      // the loop and return what has arrived so far.
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool connected_ = false;
};

template <typename Done>
bool eventually(Done done) {
  // Polls for about 10 s at most (400 rounds of 25 ms). The last call after the loop also catches
  // a condition that came true during the final sleep, so done() must bear being called again
  // after it has returned true.
  for (int i = 0; i < 400 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return done();
}

class EntryStubTest : public snowy::testing::LoopbackStubTest {
 protected:
  // Hides the fixture's run() of the same name and calls it with the shared client, the full URL
  // for the target and an empty content type.
  HttpResponse run(std::string method, const std::string& target, std::string body = "") {
    return LoopbackStubTest::run(*client_,
                                 HttpRequest{std::move(method), url(target), "", std::move(body)});
  }
};

TEST_F(EntryStubTest, RulesForOneTargetAnswerInTurnAndTheLastOneRepeats) {
  stub_.add_answer("GET", "/Train/api/select.php?id=", "first");
  stub_.add_fail("GET", "/Train/api/select.php?id=");
  stub_.add_answer("GET", "/Train/api/select.php?id=", "{}", 201, "application/json");

  HttpResponse first = run("GET", "/Train/api/select.php?id=");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "first");
  HttpResponse failed = run("GET", "/Train/api/select.php?id=");
  EXPECT_EQ(failed.status, 0);
  EXPECT_NE(failed.error, "");
  // The third rule answers both the third and the fourth request, since no later rule follows it.
  for (int i = 0; i < 2; ++i) {
    HttpResponse last = run("GET", "/Train/api/select.php?id=");
    EXPECT_EQ(last.status, 201);
    EXPECT_EQ(last.content_type, "application/json");
    EXPECT_EQ(last.body, "{}");
  }

  // Method and target must both match, the query included.
  for (auto [method, target] : {std::pair{"POST", "/Train/api/select.php?id="},
                                {"GET", "/Train/api/select.php"},
                                {"GET", "/Train/api/select.php?id=1"}}) {
    HttpResponse unmatched = run(method, target);
    EXPECT_EQ(unmatched.status, 404) << method << " " << target;
    EXPECT_EQ(unmatched.body, "");
  }
  // Four matching requests plus three unmatched ones: the one that was failed on purpose and the
  // 404s count too.
  EXPECT_EQ(stub_.request_count(), 7u);
}

TEST_F(EntryStubTest, AnswersWithoutABodyWhereHttpAllowsNone) {
  stub_.add_answer("GET", "/204", "ignored", 204);
  HttpResponse response = run("GET", "/204");
  EXPECT_EQ(response.status, 204);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(run("GET", "/other").status, 404);  // the stub is still in a sane state
}

TEST_F(EntryStubTest, RequestsAreRecordedAndWrittenByteForByte) {
  stub_.set_request_folder(dir_.path() + "/out");
  // The s suffix makes the literal a std::string of full length; as a C string it would end at the
  // NUL. The body is a, b, NUL, CR, LF and 0xff, which makes the 6 bytes announced.
  const std::string sent =
      "POST /Train/api/upload.php HTTP/1.1\r\nHost: h\r\nx-ODD-case:  v a  \r\n"
      "Content-Length: 6\r\n\r\nab\0\r\n\xff"s;
  {
    RawClient raw(port_, stub_.ca_file(), true);
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.send(sent));
    // Reading until the stub closes ends this exchange before the next request starts, which fixes
    // the order of the records and of the numbered files below.
    EXPECT_EQ(raw.read_all(),
              "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
  run("GET", "/second?x=1");

  std::vector<StubRequest> requests = stub_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].raw, sent);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/Train/api/upload.php");
  EXPECT_EQ(requests[0].version, "HTTP/1.1");
  // Finds the header whatever its letter case and drops the blanks around the value but not the
  // one inside it, whereas raw keeps the line exactly as sent.
  EXPECT_EQ(requests[0].header("X-Odd-Case"), "v a");
  EXPECT_EQ(requests[0].body, std::string("ab\0\r\n\xff", 6));
  EXPECT_EQ(requests[1].target, "/second?x=1");

  const std::filesystem::path folder = dir_.path() + "/out/requests";
  EXPECT_EQ(read_file(folder / "001.http"), requests[0].raw);
  EXPECT_EQ(read_file(folder / "002.http"), requests[1].raw);
  EXPECT_FALSE(std::filesystem::exists(folder / "003.http"));
}

TEST_F(EntryStubTest, HostileInputIsRefusedWithoutHarmAndNothingIsRecorded) {
  const struct {
    const char* what;
    std::string bytes;
    std::string reply_start;  // "" = closed without an answer
  } cases[] = {
      {"garbage", "garbage\r\n\r\n", "HTTP/1.1 400 "},
      {"unknown version", "GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 400 "},
      {"two spaces", "GET  / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 "},
      {"control byte in target", "GET /\x01 HTTP/1.1\r\n\r\n", "HTTP/1.1 400 "},
      {"header without colon", "GET / HTTP/1.1\r\nNoColon\r\n\r\n", "HTTP/1.1 400 "},
      {"folded header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", "HTTP/1.1 400 "},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 "},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
       "HTTP/1.1 400 "},
      {"huge length", "POST / HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", "HTTP/1.1 413 "},
      {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 501 "},
      {"endless headers", "GET / HTTP/1.1\r\nX: " + std::string(100000, 'a'), "HTTP/1.1 431 "},
      {"body cut short", "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\nshort", ""},
      {"head cut short", "GET / HTTP/1.1\r\nHost:", ""},
      {"nothing at all", "", ""},
  };
  for (const auto& c : cases) {
    RawClient raw(port_, stub_.ca_file(), true);
    ASSERT_TRUE(raw.connected()) << c.what;
    // The result is ignored because the stub may refuse and close before it has taken everything,
    // as with the 100000-byte header. The reply is what counts.
    raw.send(c.bytes);
    // Must come before read_all(): in the cut-short cases the stub would otherwise wait for the
    // missing bytes while the test waits for the stub.
    raw.finish_sending();
    std::string reply = raw.read_all();
    EXPECT_EQ(reply.substr(0, c.reply_start.size()), c.reply_start) << c.what << ": " << reply;
    // With an empty reply_start the prefix check above compares two empty strings and passes for
    // any reply, so silence needs a check of its own.
    if (c.reply_start.empty()) {
      EXPECT_EQ(reply, "") << c.what;
    }
  }
  {
    RawClient plain(port_, "", false);  // not TLS at all
    ASSERT_TRUE(plain.connected());
    plain.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    // What comes back does not matter here; reading waits for the stub to finish with the
    // connection before the count is checked.
    plain.read_all();
  }
  EXPECT_EQ(stub_.request_count(), 0u);

  stub_.add_answer("GET", "/", "still here");
  EXPECT_EQ(run("GET", "/").body, "still here");
}

TEST_F(EntryStubTest, ManyClientsAtOnceAreAllAnswered) {
  stub_.add_answer("GET", "/n", "n");
  std::vector<std::shared_ptr<HttpCall>> calls;
  for (int i = 0; i < 24; ++i)
    calls.push_back(client_->send(HttpRequest{"GET", url("/n"), "", ""}));
  // Drives all transfers together, for 400 rounds of up to 0.05 s, so 20 s at most. A call still
  // unfinished then fails the done() check below.
  for (int i = 0; i < 400 && client_->pending() > 0; ++i) client_->wait(0.05);
  for (const auto& call : calls) {
    ASSERT_TRUE(call->done());
    EXPECT_EQ(call->response().body, "n") << call->response().error;
  }
  EXPECT_EQ(stub_.request_count(), 24u);
}

TEST_F(EntryStubTest, StopEndsHeldRequestsAndSilentConnectionsPromptly) {
  stub_.add_wait("POST", "/hold");
  RawClient held(port_, stub_.ca_file(), true);
  RawClient silent_tls(port_, stub_.ca_file(), true);  // handshake done, no request
  RawClient silent_tcp(port_, "", false);              // not even a handshake
  ASSERT_TRUE(held.connected() && silent_tls.connected() && silent_tcp.connected());
  // The one-byte body completes the request, so it can match the wait rule and be held. The other
  // two connections stay at earlier stages.
  held.send("POST /hold HTTP/1.1\r\nContent-Length: 1\r\n\r\nx");
  // Stopping before the request is held would test a different state, so the test waits for the
  // counter first.
  ASSERT_TRUE(eventually([&] { return stub_.held_count() == 1; }));
  EXPECT_EQ(stub_.request_count(), 1u);

  stub_.stop();  // returns: nothing it waits for is left blocked
  EXPECT_EQ(stub_.held_count(), 0u);
  EXPECT_EQ(held.read_all(), "");  // closed without an answer
  stub_.stop();                    // again: nothing to do
}

TEST(EntryStub, StartsAgainAfterStopAndReportsWhatFails) {
  TempDir dir;
  EntryStub stub(dir.path());
  int first = stub.start();
  ASSERT_NE(first, 0) << stub.error();
  // Starting a running stub changes nothing and returns the same port. After a stop only a
  // non-zero port is expected, not the same one.
  EXPECT_EQ(stub.start(), first);
  EXPECT_TRUE(std::filesystem::exists(stub.ca_file()));
  stub.stop();
  EXPECT_NE(stub.start(), 0) << stub.error();

  // A work folder that cannot be made: a regular file stands in its way.
  std::ofstream(dir.path() + "/file") << "x";
  // No folder can be created beneath a regular file, so start() has to report failure with port 0
  // and an error text.
  EntryStub blocked(dir.path() + "/file/sub");
  EXPECT_EQ(blocked.start(), 0);
  EXPECT_NE(blocked.error(), "");
}

}  // namespace
}  // namespace snowy::sim
