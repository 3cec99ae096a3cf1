/*
 * Reads the server's settings from a text file into a ServerConfig and checks them in two stages.
 * load_server_config goes line by line and hands key and value to set_config_value, which rejects
 * what it can judge alone, such as a number out of range. check_server_config is for the finished
 * config and covers what needs the file system or the absence of a setting to be known. Errors
 * travel as text, with an empty string for success.
 */
#include "server/server_config.h"

#include <charconv>
#include <fstream>

#include "server/client_address.h"
#include "server/password_hash.h"
#include "server/storage.h"

namespace snowy::server {
namespace {

// The carriage return counts as a blank, so a file with CRLF line ends reads the same as one with
// plain newlines.
std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// from_chars has to consume the whole text: "80x" stops at the x and fails, as do an empty text, a
// leading plus sign and a number too large for long long. After a false, `out` may hold a value
// outside the range, so use it only on true.
bool parse_int(const std::string& text, long long low, long long high, long long& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= low && out <= high;
}

std::string readable(const std::string& path, const char* what) {
  if (path.empty()) return std::string(what) + " is not set";
  std::ifstream in(path);
  if (!in) return std::string(what) + " " + path + " cannot be read";
  return "";
}

}  // namespace

bool split_listen_address(const std::string& address, std::string& host, int& port) {
  // The last colon divides host and port, so the colons of an IPv6 address stay with the host:
  // "[::1]:8443" gives "::1" and 8443. `host` is already written when the port turns out to be
  // bad.
  const auto colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = address.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  long long value = 0;
  if (!parse_int(address.substr(colon + 1), 0, 65535, value)) return false;
  port = static_cast<int>(value);
  return true;
}

std::string set_config_value(ServerConfig& config, const std::string& key,
                             const std::string& value) {
  long long number = 0;
  // On success the value is left in `number` for the branch to narrow; the limits given below fit
  // the types it is cast to.
  auto integer = [&](long long low, long long high) { return parse_int(value, low, high, number); };
  if (key == "certificate") {
    config.certificate = value;
  } else if (key == "private_key") {
    config.private_key = value;
  } else if (key == "listen") {
    std::string host;
    int port = 0;
    // The split only tests the form: the parts are dropped and the config keeps the text as given.
    if (!split_listen_address(value, host, port)) return "listen needs HOST:PORT";
    config.listen = value;
  } else if (key == "database") {
    config.database = value;
  } else if (key == "moderation") {
    if (value == "before")
      config.moderation = Moderation::before;
    else if (value == "after")
      config.moderation = Moderation::after;
    else
      return "moderation is before or after";
  } else if (key == "admin_password_hash") {
    config.admin_password_hash = value;
  } else if (key == "public_address") {
    config.public_address = value;
  } else if (key == "threads") {
    if (!integer(1, 256)) return "threads is a number from 1 to 256";
    config.threads = static_cast<int>(number);
  } else if (key == "max_upload_bytes") {
    if (!integer(1024, 8 * 1024 * 1024)) return "max_upload_bytes is from 1024 to 8388608";
    config.max_upload_bytes = static_cast<std::size_t>(number);
  } else if (key == "uploads_per_minute") {
    if (!integer(1, 1000000)) return "uploads_per_minute is a positive number";
    config.uploads_per_minute = static_cast<int>(number);
  } else if (key == "lookups_per_minute") {
    if (!integer(1, 100000000)) return "lookups_per_minute is a positive number";
    config.lookups_per_minute = static_cast<int>(number);
  } else if (key == "timeout_seconds") {
    if (!integer(1, 600)) return "timeout_seconds is from 1 to 600";
    config.timeout_seconds = static_cast<int>(number);
  } else if (key == "access_log") {
    config.access_log = value;
  } else if (key == "trusted_proxies") {
    if (!parse_address_list(value, config.trusted_proxies))
      return "trusted_proxies is a list of IP addresses, separated by commas";
  } else {
    return "unknown setting " + key;
  }
  return "";
}

ConfigLoad load_server_config(const std::string& path) {
  ConfigLoad load;
  std::ifstream in(path);
  if (!in) {
    load.error = path + ": cannot be read";
    return load;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // A # cuts the line wherever it stands, inside a value too, so no value read from a file can
    // hold one.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    const auto equals = line.find('=');
    std::string why = equals == std::string::npos
                          ? "expected KEY = VALUE"
                          : set_config_value(load.config, trim(line.substr(0, equals)),
                                             trim(line.substr(equals + 1)));
    if (!why.empty()) {
      // Reading stops at the first bad line; `config` then holds the settings from the lines above
      // it.
      load.error = path + ":" + std::to_string(number) + ": " + why;
      return load;
    }
  }
  return load;
}

// Returns the first problem found. An empty admin hash or public address passes, since both are
// optional.
std::string check_server_config(const ServerConfig& config) {
  if (std::string e = readable(config.certificate, "the certificate"); !e.empty()) return e;
  if (std::string e = readable(config.private_key, "the private key"); !e.empty()) return e;
  if (config.database.empty()) return "the database is not set";
  std::string why;
  if (!is_database_url(config.database, why)) return why;
  if (!config.admin_password_hash.empty() && !is_password_hash(config.admin_password_hash))
    return "admin_password_hash is not a hash made by snowy-server hash-password";
  if (config.public_address.find_first_of(",/ \t") != std::string::npos)
    return "public_address is host[:port], without a comma, a path or blanks";
  return "";
}

}  // namespace snowy::server
