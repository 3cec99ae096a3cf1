#pragma once
// The server's configuration: a file of "key = value" lines ("#" starts a comment), checked
// as a whole before the server starts.

#include <cstddef>
#include <string>
#include <vector>

namespace snowy::server {

enum class Moderation {
  before,  // entries wait for a moderator before strangers see them (the default)
  after,   // entries are published at once; moderators hide what should not be shown
};

struct ServerConfig {
  std::string certificate;  // PEM file: the server's certificate (and its chain)
  std::string private_key;  // PEM file: its private key
  std::string listen = "0.0.0.0:8443";
  std::string database;  // sqlite:PATH or postgresql://...
  Moderation moderation = Moderation::before;
  std::string admin_password_hash;  // from `snowy-server hash-password`; "" = no admin login
  // host[:port] that pictures are addressed by in lookup replies; "" = the request's Host.
  std::string public_address;
  // Each thread serves one connection at a time, keep-alive included.
  int threads = 32;
  std::size_t max_upload_bytes = 8 * 1024 * 1024;
  int uploads_per_minute = 60;    // per client address (a school may share one)
  int lookups_per_minute = 1200;  // per client address, pictures included
  int timeout_seconds = 10;       // for reading or writing a request on a slow connection
  std::string access_log = "-";   // a file, or "-" for standard error, or "" for none
  // Load balancers or proxies whose X-Forwarded-For names the client (limits, logs, audit).
  std::vector<std::string> trusted_proxies;
};

struct ConfigLoad {
  ServerConfig config;
  std::string error;  // "FILE:LINE: why", or "" when the file was read
  bool ok() const { return error.empty(); }
};

// Reads a configuration file over the defaults.
ConfigLoad load_server_config(const std::string& path);
// Sets one key; "" or why not.
std::string set_config_value(ServerConfig& config, const std::string& key,
                             const std::string& value);
// Everything the server needs to start, the files' readability included; "" or what is wrong.
std::string check_server_config(const ServerConfig& config);

// "HOST:PORT" split; false when malformed (the port 0 means any free port).
bool split_listen_address(const std::string& address, std::string& host, int& port);

}  // namespace snowy::server
