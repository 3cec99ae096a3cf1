/*
 * Provides what the server tests stand on: a temporary folder, generated pictures, and a real
 * server running over TLS in a thread of the test process. Each test gets its own certificate,
 * database and log in that folder, and a test may restart the server with other settings on the
 * same files. Ordinary requests go through a verifying HTTP client; the raw functions write bytes
 * straight to a TLS connection, for requests that are incomplete or paused halfway.
 */
#include "tests/server/server_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "protocol/multipart_form.h"
#include "server/dev_certificate.h"

namespace server_test {

using namespace snowy::server;

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "snowy-server-test-XXXXXX");
  // mkdtemp replaces the six X in place, so it needs the string's own writable buffer.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = made;
}

TempFolder::~TempFolder() {
  // With an error code, remove_all reports a failed removal without throwing from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

namespace {

// Makes RGBA pixels, four bytes each: red grows from left to right and green from top to bottom.
// At width 40 the last column gets 39 * 255 / 39 = 255. std::max keeps a width or height of 1 from
// dividing by zero.
std::vector<unsigned char> gradient(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<unsigned char>(x * 255 / std::max(1, width - 1));
      p[1] = static_cast<unsigned char>(y * 255 / std::max(1, height - 1));
      p[2] = 128;
      p[3] = 255;
    }
  return pixels;
}

}  // namespace

std::string png_picture(int width, int height) {
  std::vector<unsigned char> pixels = gradient(width, height);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call has no buffer and only finds the size needed; the second one writes the
  // picture.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

std::string jpeg_picture(int width, int height) {
  std::vector<unsigned char> pixels = gradient(width, height);
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means rows without padding. The library allocates the output, as `jpeg` starts
  // null, so tjFree must release it.
  tjCompress2(tj, pixels.data(), width, 0, height, TJPF_RGBA, &jpeg, &size, TJSAMP_420, 90, 0);
  std::string out(reinterpret_cast<char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(tj);
  return out;
}

UploadBody upload_body(const UploadParts& parts) {
  std::size_t next = 0;
  // A counter stands in for random numbers, giving 0, 7, 14 and so on, each modulo n. The same
  // parts therefore produce the same body each time.
  snowy::protocol::MultipartForm form(snowy::protocol::make_multipart_boundary(
      [&next](std::size_t n) { return (next++ * 7) % n; }));
  form.add_text("name", parts.name);
  form.add_text("image_name", parts.image_name);
  form.add_file("file", parts.file);
  form.add_text("introduction", parts.introduction);
  form.add_text("user_name", parts.user_name);
  form.add_text("school", parts.school);
  form.add_text("age", parts.age);
  UploadBody upload;
  upload.content_type = form.content_type();
  upload.body = form.take_body();
  return upload;
}

ServerConfig ServerTest::default_config() const {
  ServerConfig config;
  config.certificate = folder_.path() + "/certs/server-cert.pem";
  config.private_key = folder_.path() + "/certs/server-key.pem";
  // Port 0 lets the system pick a free port; start() reads the real one after binding.
  config.listen = "127.0.0.1:0";
  config.database = "sqlite:" + folder_.path() + "/entries.db";
  // With this setting uploads are visible at once, so most tests need no approval step.
  config.moderation = Moderation::after;
  config.threads = 4;
  config.access_log = folder_.path() + "/access.log";
  config.timeout_seconds = 2;
  config.uploads_per_minute = 100000;  // the limits have tests of their own
  config.lookups_per_minute = 100000;
  return config;
}

void ServerTest::SetUp() {
  // Must come before start(), since the configuration names the certificate files made here.
  DevCertificate certificate = ensure_dev_certificate(folder_.path() + "/certs");
  ASSERT_EQ(certificate.error, "");
  ca_file_ = certificate.ca_file;
  start(default_config());
}

void ServerTest::TearDown() { stop(); }

// May be called again within a test: the running server is stopped first, and stored entries
// survive if the configuration names the same database. bind() runs here and not in the thread, so
// the port is known when start() returns.
void ServerTest::start(ServerConfig config) {
  stop();
  storage_ = open_storage(config.database);
  storage_->migrate();
  // The server holds a reference to the storage, which must therefore be created first and
  // destroyed last.
  server_ = std::make_unique<EntryServer>(config, *storage_);
  ASSERT_EQ(server_->bind(), "");
  port_ = server_->port();
  thread_ = std::thread([this] { server_->run(); });
}

// The order matters: run() has to return before the thread can be joined, and the server goes
// before the storage it uses. A second call, or one before any start, does nothing.
void ServerTest::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
  storage_.reset();
}

// Makes a new client for each call, so requests made through it do not share a connection.
std::unique_ptr<httplib::SSLClient> ServerTest::client() const {
  auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
  c->set_ca_cert_path(ca_file_.c_str());
  c->enable_server_certificate_verification(true);
  c->set_read_timeout(10, 0);
  return c;
}

httplib::Result ServerTest::upload(const UploadParts& parts) {
  UploadBody upload = upload_body(parts);
  return client()->Post("/Train/api/upload.php", upload.body, upload.content_type.c_str());
}

httplib::Result ServerTest::lookup(const std::string& id, bool map_layout) {
  httplib::Headers headers;
  if (map_layout) headers.emplace("Accept", "text/plain; layout=map");
  return client()->Get("/Train/api/select.php?id=" + id, headers);
}

RawReply ServerTest::raw(const std::string& bytes, double max_seconds) const {
  // With the split at the very end, the loop finishes before it would pause, so the empty callback
  // is never called.
  return raw_in_two(
      bytes, bytes.size(), [] {}, max_seconds);
}

// Sends the bytes up to `split`, calls `meanwhile` once, then sends the rest and waits for the
// reply. If the connection, the handshake or the reply fails, the result keeps its initial values.
RawReply ServerTest::raw_in_two(const std::string& bytes, std::size_t split,
                                const std::function<void()>& meanwhile, double max_seconds) const {
  RawReply reply;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx, ca_file_.c_str(), nullptr);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SSL* ssl = nullptr;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ssl = SSL_new(ctx);
    // The certificate has to be valid for this address as well as signed by the test's CA.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1) {
      std::size_t sent = 0;
      bool paused = false;
      while (sent < bytes.size()) {
        // For 1,000 bytes split at 500, the limit is 500 until the callback has run, and 1,000
        // afterwards.
        const std::size_t until = paused ? bytes.size() : split;
        if (sent >= until) {
          meanwhile();
          paused = true;
          continue;
        }
        int n = SSL_write(ssl, bytes.data() + sent,
                          static_cast<int>(std::min<std::size_t>(until - sent, 1 << 16)));
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      std::string received;
      const auto deadline = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(static_cast<int>(max_seconds * 1000));
      char chunk[16384];
      while (std::chrono::steady_clock::now() < deadline) {
        // Bytes that OpenSSL has already decrypted do not show up in poll, which would then wait
        // for data that is already here.
        if (SSL_pending(ssl) == 0) {
          pollfd p{fd, POLLIN, 0};
          if (poll(&p, 1, 50) <= 0) continue;
        }
        int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) break;
        received.append(chunk, static_cast<std::size_t>(n));
        const auto end = received.find("\r\n\r\n");
        if (end != std::string::npos) {
          // A whole reply with its length is enough; the server may keep the connection.
          const auto at = received.find("Content-Length: ");
          if (at != std::string::npos && at < end) {
            // "Content-Length: " is 16 characters long. The reply is whole once it holds the head,
            // the four bytes of the blank line and that many bytes of body.
            const std::size_t length = std::stoul(received.substr(at + 16));
            if (received.size() >= end + 4 + length) break;
          }
        }
      }
      const auto end = received.find("\r\n\r\n");
      if (received.rfind("HTTP/1.1 ", 0) == 0 && end != std::string::npos) {
        // The status code follows the nine characters of "HTTP/1.1 ".
        reply.status = std::atoi(received.c_str() + 9);
        reply.head = received.substr(0, end);
        reply.body = received.substr(end + 4);
      }
    }
  }
  if (ssl != nullptr) SSL_free(ssl);
  // SSL_free does not close a socket given through SSL_set_fd, so it is closed here.
  close(fd);
  SSL_CTX_free(ctx);
  // OpenSSL keeps a queue of errors for each thread; what is left in it could be taken for a
  // failure of a later connection.
  ERR_clear_error();
  return reply;
}

}  // namespace server_test
