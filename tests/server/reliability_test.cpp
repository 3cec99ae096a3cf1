// The server under stress: killed in the middle of uploads, and clients that stall.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "server/dev_certificate.h"
#include "server/storage.h"
#include "tests/server/process.h"
#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using namespace snowy::server;

TEST(Reliability, KilledInTheMiddleOfUploadsLosesNoNumberThatWasSent) {
  // By default, writing to a closed connection would end the whole test process with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);  // the clients write to a server that is gone
  TempFolder folder;
  DevCertificate certs = ensure_dev_certificate(folder.path());
  ASSERT_EQ(certs.error, "");
  const std::string database = "sqlite:" + folder.path() + "/entries.db";
  // The stream is closed at the end of this statement, before the server starts. Port 0 lets the
  // system choose a free one, and the high upload limit keeps rate limiting out of the test.
  std::ofstream(folder.path() + "/server.conf")
      << "certificate = " << certs.certificate_file << "\nprivate_key = " << certs.key_file
      << "\nlisten = 127.0.0.1:0\ndatabase = " << database
      << "\nmoderation = after\nuploads_per_minute = 1000000\naccess_log =\n";
  Running server({SNOWY_SERVER_BIN, "--config", folder.path() + "/server.conf"});
  const std::string line = server.read_line();
  ASSERT_EQ(line.rfind("url https://127.0.0.1:", 0), 0u) << line;
  const int port = std::stoi(line.substr(22));

  // Four clients upload up to 1,000 entries between them; the server is killed once 150
  // numbers have come back.
  std::mutex mutex;
  std::vector<std::string> numbers;
  std::atomic<int> next{0};
  std::atomic<bool> killed{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c)
    clients.emplace_back([&, c] {
      httplib::SSLClient client("127.0.0.1", port);
      client.set_ca_cert_path(certs.ca_file.c_str());
      client.enable_server_certificate_verification(true);
      client.set_read_timeout(5, 0);
      // The counter is shared, so the 1,000 are a total for all four threads and not for each.
      while (!killed && next++ < 1000) {
        UploadParts parts;
        // Widths run from 8 to 11, one for each thread, so many entries share the same four
        // pictures.
        parts.file = png_picture(8 + c, 8);
        parts.name = "entry " + std::to_string(next.load());
        UploadBody body = upload_body(parts);
        auto reply = client.Post("/Train/api/upload.php", body.body, body.content_type.c_str());
        // Only numbers that arrived in a complete reply are recorded. An upload cut off by the
        // kill may or may not have been stored.
        if (!reply || reply->status != 200) continue;
        std::lock_guard lock(mutex);
        numbers.push_back(reply->body);
      }
    });
  // Gives up after 3,000 waits of 10 milliseconds, about 30 seconds; the size check below then
  // fails.
  for (int waited = 0; waited < 3000; ++waited) {
    {
      std::lock_guard lock(mutex);
      if (numbers.size() >= 150) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The kill comes before the flag is set, while the clients are still uploading. Setting the flag
  // first would let them finish their requests.
  kill(server.pid(), SIGKILL);
  killed = true;
  // Collects the killed process, so it is surely gone before the database is opened here.
  server.stop(SIGKILL);
  // Joined before the ASSERT below: returning with a joinable thread would end the program.
  for (std::thread& t : clients) t.join();
  ASSERT_GE(numbers.size(), 150u);

  std::unique_ptr<Storage> storage = open_storage(database);
  storage->migrate();
  for (const std::string& number : numbers) {
    std::optional<Entry> entry = storage->entry(std::stoll(number));
    ASSERT_TRUE(entry) << "number " << number << " was sent but is not stored";
    EXPECT_TRUE(storage->picture(entry->picture_hash, true)) << number;
  }
  // There may be more entries than numbers, since one can be stored just before its reply is lost.
  EXPECT_GE(storage->entry_count(), static_cast<std::int64_t>(numbers.size()));
  // No entry without its picture: every stored one has it.
  EntryQuery all;
  // Well above the 1,000 uploads possible, so no entry is left out.
  all.limit = 100000;
  for (const Entry& entry : storage->find_entries(all))
    EXPECT_TRUE(storage->picture(entry.picture_hash, true)) << entry.number;
}

class SlowClients : public ServerTest {};

TEST_F(SlowClients, AnUploadUnderWayWhenTheServerStopsIsAnsweredAndStored) {
  UploadParts parts;
  parts.file = picture_;
  UploadBody upload = upload_body(parts);
  // Written by hand, so that it can be sent in two parts with the stop in between; Content-Length
  // already promises the whole body.
  const std::string request =
      "POST /Train/api/upload.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: " +
      upload.content_type + "\r\nContent-Length: " + std::to_string(upload.body.size()) +
      "\r\n\r\n" + upload.body;
  std::thread stopping;
  RawReply reply = raw_in_two(request, request.size() / 2, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server reads the head
    // Runs in a thread of its own, because stop() may wait for this very upload, whose second half
    // is sent by the current thread.
    stopping = std::thread([this] { server_->stop(); });          // as SIGTERM does
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  stopping.join();
  // Only the server object was stopped, so storage_ is still open for the checks below. TearDown()
  // copes with the thread being joined already.
  thread_.join();  // run() has returned: the server stopped
  EXPECT_EQ(reply.status, 200) << reply.head;
  std::ifstream log(folder_.path() + "/access.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(reply.body.empty()) << text;
  EXPECT_TRUE(storage_->entry(std::stoll(reply.body))) << "answered only once stored";
  EXPECT_EQ(count(), 1);
}

TEST_F(SlowClients, AThousandConnectionsAtOnceAreHeldAndTheServerGoesOn) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  setrlimit(RLIMIT_NOFILE, &files);
  // The server runs inside this process, so each connection takes two descriptors: 2,000 for the
  // sockets, and some to spare.
  if (files.rlim_cur < 2200) GTEST_SKIP() << "this machine allows too few open files";
  std::vector<int> sockets;
  for (int i = 0; i < 1000; ++i) {
    // These are bare TCP connections that never begin a TLS handshake.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
    sockets.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int fd : sockets) close(fd);
  auto health = client()->Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

TEST_F(SlowClients, AClientThatStallsIsCutOffAndOthersAreServed) {
  // timeout_seconds is 2 in the fixture: a head that never ends is given up on.
  std::thread stalled([this] {
    // No blank line ends this head. Status 0 means that the connection closed without a readable
    // reply.
    RawReply reply = raw("POST /Train/api/upload.php HTTP/1.1\r\nHost: x\r\n", 20);
    EXPECT_TRUE(reply.status == 0 || reply.status == 400) << reply.status;
  });
  const std::string head =
      "POST /Train/api/upload.php HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
      "boundary=\"b\"\r\nContent-Length: 5000\r\n\r\n";
  const auto start = std::chrono::steady_clock::now();
  RawReply half_body = raw(head + std::string(100, 'x'), 20);  // 4,900 bytes never come
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // raw() itself gives up only after 20 seconds, so a wait below 15 shows that the server ended
  // the connection.
  EXPECT_LT(waited, 15) << "the server hung up on the missing body";
  EXPECT_NE(half_body.status, 200);
  auto health = client()->Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  stalled.join();
  EXPECT_EQ(count(), 0);
}

}  // namespace
}  // namespace server_test
