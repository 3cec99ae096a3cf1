#pragma once

#include <string>
#include <string_view>

namespace snowy {

// The app's configuration: where the entry server lives, the two partner web pages, and the CA
// file that verifies the server's certificate ("" means the system's trust store).
struct AppConfig {
  std::string server_base_url;
  std::string partner_page_1;
  std::string partner_page_2;
  std::string ca_file;
  // Hosts besides the entry server's that a lookup reply may name for an entry's picture:
  // "host" or "host:port" (443 when none), separated by commas or spaces; empty by default.
  std::string picture_hosts = {};
};

struct ConfigResult {
  AppConfig config;
  std::string error;  // "" on success
  bool ok() const { return error.empty(); }
};

// Reads a config file. The format, one setting per line:
//
//   # a comment (only as the first thing on its line: URLs may hold '#')
//   server_base_url = https://entries.example
//   ca_file =
//
// Blank lines are skipped. Around the key and the value, spaces and tabs are ignored; the value
// is the rest of the line and may be empty. The keys are server_base_url, partner_page_1,
// partner_page_2, ca_file and picture_hosts, each at most once; a key not in the file keeps its
// empty default. Lines may end in CRLF; a UTF-8 byte-order mark at the start is skipped.
//
// Errors name the place: "FILE:LINE: reason" (an unknown key, a line without '=', a missing key
// before '=', a duplicate key), or "FILE: cannot be read". On error the config is empty.
ConfigResult load_config(const std::string& path);

// The same format, from text already in memory; name is used in error messages.
ConfigResult parse_config(std::string_view text, const std::string& name);

// Applies one command-line override: --server=URL, --partner1=URL, --partner2=URL,
// --ca-file=PATH or --picture-hosts=LIST. Returns "" when applied, else an error text (unknown
// option, or no '=').
std::string apply_override(AppConfig& config, std::string_view arg);

// Checks a config ready for use (after overrides): the server and both partner pages are http or
// https URLs, and the server's is https. Returns "" when it is, else what is wrong.
std::string validate_config(const AppConfig& config);

}  // namespace snowy
