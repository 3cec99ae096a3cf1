#include "sim/stub/entry_stub.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "protocol/ascii.h"
#include "sim/stub/test_certificate.h"

namespace snowy::sim {
namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;
constexpr std::size_t kMaxConnections = 64;

using ascii::equals_ignoring_case;
using ascii::lower;

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

bool is_target(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 413:
      return "Content Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// The stub's threads never take SIGPIPE: a write to a peer that has gone fails with EPIPE.
void block_sigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

enum class RuleKind { answer, fail, wait };

struct Rule {
  RuleKind kind = RuleKind::answer;
  int status = 200;
  std::string content_type;
  std::string body;
  std::string location;  // sent as the Location header when not empty
};

struct RuleList {
  std::vector<Rule> rules;
  std::size_t used = 0;  // requests that matched so far
};

// What a connection read: a whole request, or why not.
struct ReadResult {
  enum { complete, closed, refused } outcome = closed;
  int status = 400;  // for `refused`
  StubRequest request;
};

bool write_all(SSL* ssl, std::string_view bytes) {
  while (!bytes.empty()) {
    int n = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    int written = SSL_write(ssl, bytes.data(), n);
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string response_head(int status, std::string_view content_type, std::size_t length,
                          bool with_length, std::string_view location = {}) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  if (!content_type.empty()) head += "Content-Type: " + std::string(content_type) + "\r\n";
  if (!location.empty()) head += "Location: " + std::string(location) + "\r\n";
  if (with_length) head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

// Parses the head (request line and header lines, without the blank line) into `request`.
// Returns 0, or the status to refuse the request with.
int parse_head(std::string_view head, StubRequest& request, std::size_t& content_length) {
  std::size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  std::size_t sp1 = line.find(' ');
  std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return 400;
  }
  request.method = std::string(line.substr(0, sp1));
  request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  request.version = std::string(line.substr(sp2 + 1));
  if (!is_token(request.method) || !is_target(request.target) ||
      (request.version != "HTTP/1.1" && request.version != "HTTP/1.0")) {
    return 400;
  }

  bool has_length = false;
  content_length = 0;
  std::string_view rest = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
  while (!rest.empty()) {
    eol = rest.find("\r\n");
    line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return 400;
    std::string name(line.substr(0, colon));
    std::string value(ascii::trim_blanks(line.substr(colon + 1)));
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return 400;
    if (equals_ignoring_case(name, "Content-Length")) {
      if (value.empty() || value.size() > 12 ||
          !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 400;
      }
      std::size_t length = std::stoull(value);
      if (has_length && length != content_length) return 400;
      has_length = true;
      content_length = length;
    } else if (equals_ignoring_case(name, "Transfer-Encoding")) {
      return 501;  // the app always sends its length up front
    }
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  if (content_length > kMaxBodyBytes) return 413;
  return 0;
}

}  // namespace

std::string StubRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return "";
}

struct EntryStub::Impl {
  struct Connection {
    int fd = -1;
    std::thread thread;
    bool finished = false;  // guarded by mutex
  };

  explicit Impl(std::string dir) : work_dir(std::move(dir)) {}

  int start();
  void stop();
  void accept_loop();
  void serve(Connection* connection);
  ReadResult read_request(SSL* ssl);
  void record(const StubRequest& request, Rule& action);
  void reap_finished();

  const std::string work_dir;

  std::mutex lifecycle;  // serialises start() and stop()
  mutable std::mutex mutex;
  std::condition_variable released;  // held requests wait on it until stopping
  std::map<std::pair<std::string, std::string>, RuleList> rules;
  std::vector<StubRequest> requests;
  Responder responder;
  std::string request_folder;
  std::string error;
  std::string ca_file;
  std::size_t held = 0;
  bool running = false;
  bool stopping = false;
  std::list<Connection> connections;  // changed by the accepting thread, and by stop()

  int port = 0;
  int listen_fd = -1;
  int wake_pipe[2] = {-1, -1};
  SSL_CTX* ctx = nullptr;
  std::thread acceptor;
};

int EntryStub::Impl::start() {
  std::lock_guard serial(lifecycle);
  {
    std::lock_guard lock(mutex);
    if (running) return port;
  }
  auto fail = [this](std::string why) {
    std::lock_guard lock(mutex);
    error = std::move(why);
    return 0;
  };

  TestCertificate certificate = make_test_certificate();
  if (!certificate.ok()) return fail(certificate.error);
  std::string write_error;
  std::string ca_path = write_ca_file(certificate, work_dir, write_error);
  if (ca_path.empty()) return fail(write_error);

  SSL_CTX* new_ctx = SSL_CTX_new(TLS_server_method());
  if (new_ctx == nullptr) return fail("cannot make a TLS context");
  SSL_CTX_set_min_proto_version(new_ctx, TLS1_2_VERSION);
  BIO* cert_bio =
      BIO_new_mem_buf(certificate.cert_pem.data(), static_cast<int>(certificate.cert_pem.size()));
  BIO* key_bio =
      BIO_new_mem_buf(certificate.key_pem.data(), static_cast<int>(certificate.key_pem.size()));
  X509* cert = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
  bool loaded = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(new_ctx, cert) == 1 &&
                SSL_CTX_use_PrivateKey(new_ctx, key) == 1 &&
                SSL_CTX_check_private_key(new_ctx) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  if (!loaded) {
    SSL_CTX_free(new_ctx);
    ERR_clear_error();
    return fail("cannot load the stub's certificate");
  }

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port
  socklen_t length = sizeof address;
  int one = 1;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(wake_pipe, O_CLOEXEC) != 0) {
    std::string why = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    SSL_CTX_free(new_ctx);
    return fail(why);
  }

  std::lock_guard lock(mutex);
  listen_fd = fd;
  ctx = new_ctx;
  port = ntohs(address.sin_port);
  ca_file = ca_path;
  error.clear();
  running = true;
  stopping = false;
  acceptor = std::thread([this] { accept_loop(); });
  return port;
}

void EntryStub::Impl::stop() {
  std::lock_guard serial(lifecycle);
  {
    std::lock_guard lock(mutex);
    if (!running) return;
    stopping = true;
  }
  released.notify_all();
  char wake = 1;
  [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], &wake, 1);
  acceptor.join();

  // The accepting thread is gone, so the list no longer changes; shutting the sockets down ends
  // any read or write a connection is blocked in.
  {
    std::lock_guard lock(mutex);
    for (Connection& connection : connections) shutdown(connection.fd, SHUT_RDWR);
  }
  for (Connection& connection : connections) {
    connection.thread.join();
    close(connection.fd);
  }
  connections.clear();

  close(listen_fd);
  close(wake_pipe[0]);
  close(wake_pipe[1]);
  listen_fd = wake_pipe[0] = wake_pipe[1] = -1;
  SSL_CTX_free(ctx);
  ctx = nullptr;
  std::lock_guard lock(mutex);
  running = false;
  held = 0;
}

void EntryStub::Impl::reap_finished() {
  std::vector<std::list<Connection>::iterator> done;
  {
    std::lock_guard lock(mutex);
    for (auto it = connections.begin(); it != connections.end(); ++it) {
      if (it->finished) done.push_back(it);
    }
  }
  for (auto it : done) {
    it->thread.join();
    close(it->fd);
    std::lock_guard lock(mutex);
    connections.erase(it);
  }
}

void EntryStub::Impl::accept_loop() {
  block_sigpipe();
  while (true) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, 1000);
    if (fds[1].revents != 0) return;
    reap_finished();
    if (ready <= 0 || (fds[0].revents & POLLIN) == 0) continue;
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex);
    if (stopping || connections.size() >= kMaxConnections) {
      close(fd);
      continue;
    }
    try {
      Connection& connection = connections.emplace_back();
      connection.fd = fd;
      connection.thread = std::thread([this, c = &connection] { serve(c); });
    } catch (const std::exception&) {  // no thread to be had: turn the client away
      if (!connections.empty() && connections.back().fd == fd) connections.pop_back();
      close(fd);
    }
  }
}

ReadResult EntryStub::Impl::read_request(SSL* ssl) {
  ReadResult result;
  std::string buffer;
  char chunk[16 * 1024];
  std::size_t head_end = std::string::npos;
  while (head_end == std::string::npos) {
    int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return result;  // closed or broken before a whole head arrived
    std::size_t searched_from = buffer.size() >= 3 ? buffer.size() - 3 : 0;
    buffer.append(chunk, static_cast<std::size_t>(n));
    head_end = buffer.find("\r\n\r\n", searched_from);
    if (head_end == std::string::npos && buffer.size() > kMaxHeaderBytes) {
      result.outcome = ReadResult::refused;
      result.status = 431;
      return result;
    }
  }
  if (head_end > kMaxHeaderBytes) {
    result.outcome = ReadResult::refused;
    result.status = 431;
    return result;
  }

  std::size_t content_length = 0;
  if (int refusal = parse_head(std::string_view(buffer).substr(0, head_end), result.request,
                               content_length)) {
    result.outcome = ReadResult::refused;
    result.status = refusal;
    result.request = StubRequest{};
    return result;
  }
  std::size_t total = head_end + 4 + content_length;
  buffer.reserve(total);
  while (buffer.size() < total) {
    int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return ReadResult{};  // closed before the whole body arrived
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  buffer.resize(total);  // one request per connection: anything after it is ignored
  result.request.body = buffer.substr(head_end + 4);
  result.request.raw = std::move(buffer);
  result.outcome = ReadResult::complete;
  return result;
}

void EntryStub::Impl::record(const StubRequest& request, Rule& action) {
  std::lock_guard lock(mutex);
  requests.push_back(request);
  if (!request_folder.empty()) {
    namespace fs = std::filesystem;
    char name[32];
    std::snprintf(name, sizeof name, "%03zu.http", requests.size());
    fs::path folder = fs::path(request_folder) / "requests";
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(request.raw.data(), static_cast<std::streamsize>(request.raw.size()));
    out.close();
    if (ec || !out) error = "cannot write " + (folder / name).string();
  }

  if (responder) {
    if (std::optional<StubAnswer> made = responder(request)) {
      action = Rule{RuleKind::answer, std::clamp(made->status, 200, 599),
                    std::move(made->content_type), std::move(made->body), ""};
      return;
    }
  }
  auto it = rules.find({request.method, request.target});
  if (it == rules.end() || it->second.rules.empty()) {
    action = Rule{RuleKind::answer, 404, "", "", ""};
    return;
  }
  RuleList& list = it->second;
  action = list.rules[std::min(list.used, list.rules.size() - 1)];
  ++list.used;
}

void EntryStub::Impl::serve(Connection* connection) {
  block_sigpipe();
  const int fd = connection->fd;
  SSL* ssl = SSL_new(ctx);
  bool answered = false;  // a complete answer went out: close gracefully
  if (ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
    ReadResult read = read_request(ssl);
    if (read.outcome == ReadResult::refused) {
      answered = write_all(ssl, response_head(read.status, "", 0, true));
    } else if (read.outcome == ReadResult::complete) {
      Rule action;
      record(read.request, action);
      if (action.kind == RuleKind::answer) {
        bool no_body = action.status == 204 || action.status == 304;
        std::string reply = response_head(action.status, action.content_type, action.body.size(),
                                          !no_body, action.location);
        if (!no_body && read.request.method != "HEAD") reply += action.body;
        answered = write_all(ssl, reply);
      } else if (action.kind == RuleKind::wait) {
        std::unique_lock lock(mutex);
        ++held;
        released.wait(lock, [this] { return stopping; });
        --held;
      }
      // RuleKind::fail: the connection is closed without a word.
    }
  }
  if (ssl != nullptr) {
    if (answered) {
      SSL_shutdown(ssl);
      // Let the client read the answer before the socket goes: drain what it still sends until
      // it closes, for a bounded time, so that closing does not reset the connection.
      ::shutdown(fd, SHUT_WR);
      char sink[4096];
      for (int rounds = 0; rounds < 20; ++rounds) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;
        if (recv(fd, sink, sizeof sink, 0) <= 0) break;
      }
    }
    SSL_free(ssl);
  }
  ERR_clear_error();
  ::shutdown(fd, SHUT_RDWR);
  std::lock_guard lock(mutex);
  connection->finished = true;
}

EntryStub::EntryStub(std::string work_dir) : impl_(std::make_unique<Impl>(std::move(work_dir))) {}

EntryStub::~EntryStub() { stop(); }

int EntryStub::start() { return impl_->start(); }

void EntryStub::stop() { impl_->stop(); }

int EntryStub::port() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->port;
}

std::string EntryStub::ca_file() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ca_file;
}

std::string EntryStub::error() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->error;
}

void EntryStub::add_answer(std::string method, std::string target, std::string body, int status,
                           std::string content_type) {
  std::lock_guard lock(impl_->mutex);
  impl_->rules[{std::move(method), std::move(target)}].rules.push_back(
      Rule{RuleKind::answer, std::clamp(status, 200, 599), std::move(content_type), std::move(body),
           ""});
}

void EntryStub::add_redirect(std::string method, std::string target, int status,
                             std::string location) {
  std::lock_guard lock(impl_->mutex);
  Rule rule;
  rule.status = std::clamp(status, 300, 399);
  std::erase_if(location, [](char c) { return c == '\r' || c == '\n'; });
  rule.location = std::move(location);
  impl_->rules[{std::move(method), std::move(target)}].rules.push_back(std::move(rule));
}

void EntryStub::add_fail(std::string method, std::string target) {
  std::lock_guard lock(impl_->mutex);
  Rule rule;
  rule.kind = RuleKind::fail;
  impl_->rules[{std::move(method), std::move(target)}].rules.push_back(std::move(rule));
}

void EntryStub::add_wait(std::string method, std::string target) {
  std::lock_guard lock(impl_->mutex);
  Rule rule;
  rule.kind = RuleKind::wait;
  impl_->rules[{std::move(method), std::move(target)}].rules.push_back(std::move(rule));
}

void EntryStub::set_responder(Responder responder) {
  std::lock_guard lock(impl_->mutex);
  impl_->responder = std::move(responder);
}

void EntryStub::set_request_folder(std::string dir) {
  std::lock_guard lock(impl_->mutex);
  impl_->request_folder = std::move(dir);
}

std::vector<StubRequest> EntryStub::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t EntryStub::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

std::size_t EntryStub::held_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->held;
}

}  // namespace snowy::sim
