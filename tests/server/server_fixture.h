#pragma once
// A real entry server on a loopback port for the tests: its own certificates and SQLite file in
// a temporary folder, reached over verified TLS.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/entry_server.h"
#include "server/server_config.h"
#include "server/storage.h"

namespace server_test {

// A fresh folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// RGBA pixels of a small gradient, encoded as PNG or JPEG.
std::string png_picture(int width, int height);
std::string jpeg_picture(int width, int height);

// The upload's seven parts as the app sends them; `file` is the picture's bytes.
struct UploadParts {
  std::string name = "雪花号";
  std::string image_name = "0123456789abcdef0123456789abcdef.png";
  std::string file;
  std::string introduction = "红色的车身";
  std::string user_name = "王小雪";
  std::string school = "雪山小学";
  std::string age = "8岁";
};

// The multipart body and its Content-Type, byte for byte as the app builds them.
struct UploadBody {
  std::string content_type;
  std::string body;
};
UploadBody upload_body(const UploadParts& parts);

// What one raw request got back.
struct RawReply {
  int status = 0;  // 0: no reply
  std::string head, body;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts (or restarts) the server with `config`'s settings over the fixture's defaults.
  void start(snowy::server::ServerConfig config);
  void stop();
  snowy::server::ServerConfig default_config() const;

  std::unique_ptr<httplib::SSLClient> client() const;
  httplib::Result upload(const UploadParts& parts);
  httplib::Result lookup(const std::string& id, bool map_layout = false);
  // Sends `bytes` as they are over TLS and reads the reply until the server closes or
  // `max_seconds` have passed.
  RawReply raw(const std::string& bytes, double max_seconds = 5) const;
  // As raw(), but calls `meanwhile` once the first `split` bytes are sent, before the rest.
  RawReply raw_in_two(const std::string& bytes, std::size_t split,
                      const std::function<void()>& meanwhile, double max_seconds = 5) const;
  std::int64_t count() { return storage_->entry_count(); }

  TempFolder folder_;
  std::string ca_file_;
  std::unique_ptr<snowy::server::Storage> storage_;
  std::unique_ptr<snowy::server::EntryServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::string picture_ = png_picture(64, 48);
};

}  // namespace server_test
