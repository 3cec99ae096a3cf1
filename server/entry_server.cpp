#include "server/entry_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "protocol/entry_lookup.h"
#include "protocol/entry_upload.h"
#include "server/access_log.h"
#include "server/admin_pages.h"
#include "server/app_files/app_files.h"
#include "server/app_files/send_app_file.h"
#include "server/client_address.h"
#include "server/lookup_reply.h"
#include "server/picture_check.h"
#include "server/rate_limiter.h"
#include "server/upload_form.h"

namespace snowy::server {
namespace {

constexpr std::int64_t kLowestNumber = 10000;       // 5 digits
constexpr std::int64_t kHighestNumber = 999999999;  // 9 digits
const std::string kUploadPath(protocol::kUploadPath);
// The lookup's path without its query.
const std::string kLookupPath(protocol::kLookupPath.substr(0, protocol::kLookupPath.find('?')));
constexpr const char* kPicturePattern = "/pictures/([0-9a-f]{64})";
constexpr const char* kTextType = "text/plain; charset=utf-8";

std::uint64_t random_below(std::uint64_t bound) {
  // Rejection sampling keeps every value equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  std::uint64_t value = 0;
  do {
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
      throw StorageError("no random bytes for an entry number");
  } while (value >= limit);
  return value % bound;
}

// The entry number a lookup asks for: nothing for an empty one, -1 for one that no entry can
// have (not 5 to 9 digits).
std::optional<std::int64_t> asked_number(const std::string& id) {
  if (id.empty()) return std::nullopt;
  if (id.size() < 5 || id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos ||
      id[0] == '0')
    return -1;
  return std::stoll(id);
}

// An answer without a body: the app's failure path for refusals.
void refuse(httplib::Response& res, int status) {
  res.status = status;
  res.body.clear();
}

bool etag_matches(const std::string& if_none_match, const std::string& etag) {
  if (if_none_match == "*") return true;
  std::size_t start = 0;
  while (start < if_none_match.size()) {
    std::size_t end = if_none_match.find(',', start);
    if (end == std::string::npos) end = if_none_match.size();
    std::string tag = if_none_match.substr(start, end - start);
    const auto first = tag.find_first_not_of(' ');
    const auto last = tag.find_last_not_of(' ');
    if (first != std::string::npos) tag = tag.substr(first, last - first + 1);
    if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
    if (tag == etag) return true;
    start = end + 1;
  }
  return false;
}

// The HTTP library listens with a backlog of 5, so a burst of new connections (a class of
// phones at once) finds its SYNs dropped and waits for retransmits a second or more. Listening
// again on the same socket raises the backlog; the library does not hand out the socket, so it
// is found among this process's sockets by its port.
void widen_backlog(int port) {
  for (int fd = 0; fd < 4096; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    int bound = 0;
    if (address.ss_family == AF_INET)
      bound = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    else if (address.ss_family == AF_INET6)
      bound = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    if (bound == port) ::listen(fd, SOMAXCONN);
  }
}

// When each request began, for the access log: the pre-routing step and the log run on the
// thread that serves the request.
thread_local std::chrono::steady_clock::time_point request_started;
// An upload's own Content-Type. The HTTP library would take a multipart body apart itself, with
// a parser of its own and without keeping the bytes; the upload is read by the protocol's strict
// parser instead, so before the body is read its type is set aside here (same thread) and the
// library is shown an opaque one.
thread_local std::string upload_content_type;

void take_over_content_type(const httplib::Request& req) {
  upload_content_type = req.get_header_value("Content-Type");
  // The library's request object is ours to change until it is handed to the route.
  auto& headers = const_cast<httplib::Headers&>(req.headers);
  auto [first, last] = headers.equal_range("Content-Type");
  for (auto it = first; it != last; ++it) it->second = "application/octet-stream";
}

}  // namespace

std::int64_t draw_entry_number() {
  return kLowestNumber +
         static_cast<std::int64_t>(random_below(kHighestNumber - kLowestNumber + 1));
}

struct EntryServer::Impl {
  Impl(ServerConfig c, Storage& s)
      : config(std::move(c)),
        storage(s),
        log(config.access_log),
        uploads(config.uploads_per_minute),
        lookups(config.lookups_per_minute) {}

  void install_routes();
  void install_app();
  httplib::Server::HandlerResponse before_routing(const httplib::Request& req,
                                                  httplib::Response& res);
  void upload(const httplib::Request& req, httplib::Response& res);
  void lookup(const httplib::Request& req, httplib::Response& res);
  void picture(const httplib::Request& req, httplib::Response& res);
  std::string reply_host(const httplib::Request& req) const;
  std::string client_of(const httplib::Request& req) const {
    return client_address(req.remote_addr, req.get_header_value("X-Forwarded-For"),
                          config.trusted_proxies);
  }
  std::optional<Entry> random_published();

  ServerConfig config;
  Storage& storage;
  AccessLog log;
  RateLimiter uploads;
  RateLimiter lookups;
  std::unique_ptr<httplib::SSLServer> http;
  std::unique_ptr<AdminPages> admin;
  std::unique_ptr<AppFiles> app_files;
  std::string bound_host;
  int port = 0;
  std::atomic<std::int64_t> last_random{0};
  std::atomic<bool> stop_asked{false};
  std::atomic<bool> running{false};
};

httplib::Server::HandlerResponse EntryServer::Impl::before_routing(const httplib::Request& req,
                                                                   httplib::Response& res) {
  using httplib::Server;
  request_started = std::chrono::steady_clock::now();
  const std::string client = client_of(req);
  const bool is_upload = req.path == kUploadPath;
  const bool is_lookup = req.path == kLookupPath || req.path.rfind("/pictures/", 0) == 0;
  if ((is_upload && !uploads.allow(client)) || (is_lookup && !lookups.allow(client))) {
    refuse(res, 429);
    res.set_header("Retry-After", "60");
    return Server::HandlerResponse::Handled;
  }
  if (is_upload && req.method == "POST") {
    // Refused from its declared length, before a byte of the body is read.
    const std::string length = req.get_header_value("Content-Length");
    const bool chunked = req.has_header("Transfer-Encoding");
    if (chunked || length.empty() || length.size() > 12 ||
        length.find_first_not_of("0123456789") != std::string::npos) {
      refuse(res, 411);
      res.set_header("Connection", "close");
      return Server::HandlerResponse::Handled;
    }
    if (std::stoull(length) > config.max_upload_bytes) {
      refuse(res, 413);
      res.set_header("Connection", "close");
      return Server::HandlerResponse::Handled;
    }
    take_over_content_type(req);
  }
  return Server::HandlerResponse::Unhandled;
}

void EntryServer::Impl::upload(const httplib::Request& req, httplib::Response& res) {
  UploadRead read = read_upload(upload_content_type, req.body);
  if (!read.ok()) {
    refuse(res, read.error.find("larger than") != std::string::npos ? 413 : 400);
    // Why, for whoever debugs a client; printable ASCII only, as it may quote a header.
    res.set_header("X-Refused", loggable_path(read.error.substr(0, 120)));
    return;
  }
  read.entry.map = std::string(kMapNames[random_below(std::size(kMapNames))]);
  read.entry.state =
      config.moderation == Moderation::after ? EntryState::published : EntryState::pending;
  const std::int64_t number = storage.add_entry(read.entry, draw_entry_number);
  res.set_content(std::to_string(number), kTextType);
}

std::optional<Entry> EntryServer::Impl::random_published() {
  const std::int64_t avoid = last_random.load();
  std::optional<Entry> entry = storage.random_published(avoid, [](std::int64_t count) {
    return static_cast<std::int64_t>(random_below(static_cast<std::uint64_t>(count)));
  });
  if (entry) last_random.store(entry->number);
  return entry;
}

std::string EntryServer::Impl::reply_host(const httplib::Request& req) const {
  if (!config.public_address.empty()) return config.public_address;
  std::string host = req.get_header_value("Host");
  if (is_safe_host(host)) return host;
  return bound_host + ":" + std::to_string(port);
}

void EntryServer::Impl::lookup(const httplib::Request& req, httplib::Response& res) {
  const ReplyLayout layout = layout_asked(req.get_header_value("Accept"));
  const std::optional<std::int64_t> number = asked_number(req.get_param_value("id"));
  std::optional<Entry> entry;
  if (!number) {
    entry = random_published();
  } else if (*number > 0) {
    entry = storage.entry(*number);
  }
  // Who may see what: a refused or hidden entry nobody; a pending one its family, by its
  // number, but never the exhibition's selection.
  if (entry && (entry->state == EntryState::refused || entry->state == EntryState::hidden))
    entry.reset();
  if (entry && layout == ReplyLayout::map && entry->state != EntryState::published) entry.reset();
  res.set_header("Cache-Control", "no-store");
  if (!entry) {
    res.status = number && *number < 0 ? 400 : 404;
    res.set_content(std::string(kNoEntryReply), kTextType);
    return;
  }
  const std::string host = reply_host(req);
  res.set_content(layout == ReplyLayout::map ? map_layout_reply(*entry, host)
                                             : entry_layout_reply(*entry, host),
                  kTextType);
}

void EntryServer::Impl::picture(const httplib::Request& req, httplib::Response& res) {
  const std::string hash = req.matches[1];
  std::optional<Picture> found = storage.picture(hash, false);
  if (!found) {
    refuse(res, 404);
    return;
  }
  const std::string etag = "\"" + hash + "\"";
  res.set_header("ETag", etag);
  // The address names the content: it never changes, so caches may keep it for a year.
  res.set_header("Cache-Control", "public, max-age=31536000, immutable");
  if (etag_matches(req.get_header_value("If-None-Match"), etag)) {
    res.status = 304;
    return;
  }
  res.set_content(std::move(found->bytes), found->content_type.c_str());
}

// The built web app at /app/: the page's relative addresses need the slash, so /app redirects.
void EntryServer::Impl::install_app() {
  app_files = std::make_unique<AppFiles>(config.app_dir);
  http->Get("/app", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/app/", 301);
  });
  // HEAD comes here too; the library sends the headers of the GET reply without its body.
  http->Get(R"(/app/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    AppFileReply reply =
        app_files->get(req.matches[1].str(), req.get_header_value("Accept-Encoding"),
                       req.get_header_value("If-None-Match"));
    const int status = reply.status;
    send_app_file(std::move(reply), res);
    if (status == 404) refuse(res, 404);
  });
}

void EntryServer::Impl::install_routes() {
  http->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return before_routing(req, res);
  });
  // Every handler answers a failed database with 503 and an empty body.
  auto guarded = [this](void (Impl::*handler)(const httplib::Request&, httplib::Response&)) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      try {
        (this->*handler)(req, res);
      } catch (const StorageError& e) {
        std::fprintf(stderr, "snowy-server: %s\n", e.what());
        refuse(res, 503);
      }
    };
  };
  http->Post(kUploadPath, guarded(&Impl::upload));
  http->Get(kLookupPath, guarded(&Impl::lookup));
  http->Get(kPicturePattern, guarded(&Impl::picture));
  http->Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
    const bool ok = storage.healthy();
    res.status = ok ? 200 : 503;
    res.set_header("Cache-Control", "no-store");
    res.set_content(ok ? "ok\n" : "database unavailable\n", kTextType);
  });
  if (!config.app_dir.empty()) install_app();
  admin->install(*http);
  http->set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                 std::exception_ptr) { refuse(res, 500); });
  http->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                request_started)
                          .count();
    log.write(client_of(req), req.method, req.path, res.status, res.body.size(), ms);
  });
}

EntryServer::EntryServer(ServerConfig config, Storage& storage)
    : impl_(std::make_unique<Impl>(std::move(config), storage)) {}

EntryServer::~EntryServer() { stop(); }

std::string EntryServer::bind() {
  Impl& s = *impl_;
  if (!s.log.error().empty()) return s.log.error();
  std::string host;
  int port = 0;
  if (!split_listen_address(s.config.listen, host, port))
    return "the listen address " + s.config.listen + " is not HOST:PORT";
  s.http = std::make_unique<httplib::SSLServer>(s.config.certificate.c_str(),
                                                s.config.private_key.c_str());
  if (!s.http->is_valid())
    return "the certificate " + s.config.certificate + " or its key " + s.config.private_key +
           " cannot be loaded";
  SSL_CTX_set_min_proto_version(s.http->ssl_context(), TLS1_2_VERSION);
  const int threads = s.config.threads;
  s.http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  s.http->set_payload_max_length(s.config.max_upload_bytes);
  s.http->set_read_timeout(s.config.timeout_seconds, 0);
  s.http->set_write_timeout(s.config.timeout_seconds, 0);
  // An idle keep-alive connection holds a thread: let it go soon.
  s.http->set_keep_alive_timeout(2);
  s.http->set_keep_alive_max_count(1000);
  // Small replies go out at once instead of waiting for the client's delayed acknowledgement.
  s.http->set_tcp_nodelay(true);
  s.admin = std::make_unique<AdminPages>(s.config, s.storage);
  s.install_routes();
  if (port == 0) {
    port = s.http->bind_to_any_port(host);
    if (port < 0) return "cannot listen on " + s.config.listen;
  } else if (!s.http->bind_to_port(host.c_str(), port)) {
    return "cannot listen on " + s.config.listen;
  }
  s.bound_host = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  s.port = port;
  widen_backlog(port);
  return "";
}

int EntryServer::port() const { return impl_->port; }

void EntryServer::run() {
  if (!impl_->http) return;
  impl_->running = true;
  if (!impl_->stop_asked) impl_->http->listen_after_bind();
  impl_->running = false;
}

void EntryServer::stop() {
  Impl& s = *impl_;
  s.stop_asked = true;
  if (!s.http) return;
  // The listener only stops once it runs: wait for run() to get there, or to give up.
  while (s.running && !s.http->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  s.http->stop();
}

}  // namespace snowy::server
