// Load on a running snowy-server over verified TLS with keep-alive: lookups per second from
// several clients, upload latency at a steady rate, and the memory that idle connections cost.
//
//   server_load lookups URL CA CLIENTS SECONDS NUMBER
//   server_load uploads URL CA RATE SECONDS PICTURE_BYTES CLIENTS
//   server_load idle    URL PID CONNECTIONS

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <png.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "protocol/multipart_form.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
  std::string host;
  int port = 0;
};

Target parse_url(const std::string& url) {
  const std::string rest = url.substr(url.find("://") + 3);
  const auto colon = rest.rfind(':');
  return {rest.substr(0, colon), std::stoi(rest.substr(colon + 1))};
}

// Each load thread makes its own client, so the number of clients is also the number of kept-alive
// connections. Nagle's delay is turned off so that it does not show up as server latency, and a
// reply that stalls for 30 seconds counts as a failed request.
std::unique_ptr<httplib::SSLClient> client(const Target& t, const std::string& ca) {
  auto c = std::make_unique<httplib::SSLClient>(t.host, t.port);
  c->set_ca_cert_path(ca.c_str());
  c->enable_server_certificate_verification(true);
  c->set_keep_alive(true);
  c->set_tcp_nodelay(true);
  c->set_read_timeout(30, 0);
  return c;
}

// A PNG of noise, which does not compress: about `bytes` long.
std::string noise_png(std::size_t bytes) {
  // Four bytes a pixel: 1,000,000 bytes asked for give a side of 500.
  const int side = static_cast<int>(std::sqrt(static_cast<double>(bytes) / 4));
  std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side * 4);
  // The fixed seed makes every run send the same picture.
  std::mt19937 random(7);
  for (auto& p : pixels) p = static_cast<unsigned char>(random());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = static_cast<png_uint_32>(side);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer libpng only reports the size it needs; the second call writes the file into a
  // string of that size.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

int lookups(const Target& t, const std::string& ca, int clients, double seconds,
            const std::string& number) {
  std::atomic<long> done{0}, failed{0};
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&] {
      auto c = client(t, ca);
      while (Clock::now() < end) {
        // The reply is empty when the connection or the TLS check fails, so it is tested before
        // its status.
        auto reply = c->Get("/Train/api/select.php?id=" + number);
        if (reply && reply->status == 200)
          ++done;
        else
          ++failed;
      }
    });
  for (auto& th : threads) th.join();
  std::printf("lookups/s %.0f (clients %d, failed %ld)\n", done / seconds, clients, failed.load());
  return 0;
}

int uploads(const Target& t, const std::string& ca, double rate, double seconds,
            std::size_t picture_bytes, int clients) {
  const std::string picture = noise_png(picture_bytes);
  snowy::protocol::MultipartForm form(std::string(40, 'b'));
  form.add_text("name", "雪花号");
  form.add_text("image_name", "first.png");
  form.add_file("file", picture);
  for (const char* part : {"introduction", "user_name", "school", "age"}) form.add_text(part, "x");
  const std::string type = form.content_type();
  const std::string body = form.take_body();
  const int total = static_cast<int>(rate * seconds);
  // One slot for each upload; -1 stays where no 200 came back. Every index is handed out once, so
  // the threads write to different slots and need no lock.
  std::vector<double> latencies(static_cast<std::size_t>(total), -1);
  std::atomic<int> next{0};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&] {
      auto c = client(t, ca);
      for (int k; (k = next++) < total;) {
        // Upload k is due k / rate seconds after the common start: at 50 a second, number 100 goes
        // out at 2 s. When that moment has passed because all clients were busy, the wait returns
        // at once.
        std::this_thread::sleep_until(start + std::chrono::duration<double>(k / rate));
        const auto sent = Clock::now();
        auto reply = c->Post("/Train/api/upload.php", body, type.c_str());
        if (reply && reply->status == 200)
          latencies[static_cast<std::size_t>(k)] =
              std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
      }
    });
  for (auto& th : threads) th.join();
  // Unanswered uploads leave the percentiles and show only in the count of answered ones.
  std::erase(latencies, -1);
  std::sort(latencies.begin(), latencies.end());
  // The value at rank q of the sorted times: with 10 answers p50 reads index 5 and p99 index 9. No
  // answers give 0.
  auto at = [&](double q) {
    return latencies.empty() ? 0
                             : latencies[std::min(latencies.size() - 1,
                                                  static_cast<std::size_t>(q * latencies.size()))];
  };
  std::printf(
      "upload of %zu bytes at %.0f/s: p50 %.2f ms, p99 %.2f ms (%zu of %d answered, clients %d)\n",
      picture.size(), rate, at(0.5), at(0.99), latencies.size(), total, clients);
  return 0;
}

// Reads Linux's /proc, so the server must run on this machine. Gives -1 when the process or its
// VmRSS line is not there.
long rss_kib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Opens bare TCP connections and sends nothing, not even a TLS handshake. The host must be a
// numeric IPv4 address, as inet_pton resolves no names.
int idle(const Target& t, int pid, int connections) {
  const long before = rss_kib(pid);
  std::vector<int> sockets;
  for (int i = 0; i < connections; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(t.port));
    inet_pton(AF_INET, t.host.c_str(), &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      sockets.push_back(fd);
    else
      close(fd);
  }
  // Gives the server time to accept the connections; they stay open until the second reading is
  // taken.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long after = rss_kib(pid);
  std::printf("%zu idle connections: server RSS %ld KiB -> %ld KiB (%+ld KiB)\n", sockets.size(),
              before, after, after - before);
  for (int fd : sockets) close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  // The sizes count the mode word itself.
  if (a.size() == 6 && a[0] == "lookups")
    return lookups(parse_url(a[1]), a[2], std::stoi(a[3]), std::stod(a[4]), a[5]);
  if (a.size() == 7 && a[0] == "uploads")
    return uploads(parse_url(a[1]), a[2], std::stod(a[3]), std::stod(a[4]), std::stoul(a[5]),
                   std::stoi(a[6]));
  if (a.size() == 4 && a[0] == "idle")
    return idle(parse_url(a[1]), std::stoi(a[2]), std::stoi(a[3]));
  std::fprintf(stderr,
               "usage: server_load lookups URL CA CLIENTS SECONDS NUMBER\n"
               "       server_load uploads URL CA RATE SECONDS PICTURE_BYTES CLIENTS\n"
               "       server_load idle URL PID CONNECTIONS\n");
  return 2;
}
