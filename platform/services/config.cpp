/*
 * Turns config text and command-line arguments into an AppConfig and checks the outcome. One
 * table, kFields, ties a setting's file key and flag to its AppConfig member, and the parser, the
 * overrides and the final check all work from it. Validation belongs last, after the file and the
 * overrides, because parsing accepts missing or empty values and judges no URL. Problems come back
 * as text, with an empty string for success.
 */
#include "platform/services/config.h"

#include <array>
#include <string>

#include "platform/services/browser.h"
#include "platform/services/files.h"
#include "protocol/ascii.h"

namespace snowy {

namespace {

// Narrows the view from both ends without copying, so the result still points into the caller's
// text; a blank input ends as an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct Field {
  std::string_view key;   // in the file
  std::string_view flag;  // on the command line
  std::string AppConfig::*member;
};

// A new setting needs a row here and a mention in apply_override's list of known options, which is
// written out by hand. Row order decides which problem validate_config reports first.
constexpr std::array<Field, 5> kFields{{
    {"server_base_url", "--server", &AppConfig::server_base_url},
    {"partner_page_1", "--partner1", &AppConfig::partner_page_1},
    {"partner_page_2", "--partner2", &AppConfig::partner_page_2},
    {"ca_file", "--ca-file", &AppConfig::ca_file},
    {"picture_hosts", "--picture-hosts", &AppConfig::picture_hosts},
}};

}  // namespace

ConfigResult parse_config(std::string_view text, const std::string& name) {
  ConfigResult result;
  // The line that set each kFields entry; 0 can mean unset because line numbers start at 1.
  // Remembering lines catches a repeated key even when its first value was empty.
  std::array<int, kFields.size()> set_on_line{};
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // trim leaves a carriage return alone, so it has to go before the line is trimmed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    auto fail = [&](const std::string& reason) {
      // Drops the settings of earlier lines, so a failed parse hands back no half-filled config.
      result.config = {};
      result.error = name + ":" + std::to_string(line_number) + ": " + reason;
      return result;
    };
    std::string_view content = trim(line);
    if (content.empty() || content.front() == '#') continue;
    // The first '=' splits the line: 'ca_file = a=b' gives the value 'a=b'.
    std::size_t equals = content.find('=');
    if (equals == std::string_view::npos)
      return fail("expected 'key = value', found '" + std::string(content) + "'");
    std::string_view key = trim(content.substr(0, equals));
    std::string_view value = trim(content.substr(equals + 1));
    if (key.empty()) return fail("no key before '='");

    std::size_t index = 0;
    while (index < kFields.size() && kFields[index].key != key) ++index;
    if (index == kFields.size()) return fail("unknown key '" + std::string(key) + "'");
    if (set_on_line[index] != 0)
      return fail("duplicate key '" + std::string(key) + "' (first set on line " +
                  std::to_string(set_on_line[index]) + ")");
    set_on_line[index] = line_number;
    result.config.*kFields[index].member = std::string(value);
  }
  return result;
}

ConfigResult load_config(const std::string& path) {
  TextResult file = read_text(path);
  if (!file.ok()) {
    ConfigResult result;
    result.error = path + ": cannot be read";
    return result;
  }
  return parse_config(file.text, path);
}

std::string apply_override(AppConfig& config, std::string_view arg) {
  std::size_t equals = arg.find('=');
  std::string_view flag = arg.substr(0, equals);
  for (const Field& field : kFields) {
    if (field.flag != flag) continue;
    if (equals == std::string_view::npos)
      return "option '" + std::string(flag) + "' needs a value: " + std::string(flag) + "=VALUE";
    // An empty value is accepted, so '--ca-file=' clears what the file set.
    config.*field.member = std::string(arg.substr(equals + 1));
    return {};
  }
  return "unknown option '" + std::string(flag) +
         "' (known: --server=URL, --partner1=URL, --partner2=URL, --ca-file=PATH, "
         "--picture-hosts=LIST)";
}

std::string validate_config(const AppConfig& config) {
  for (const Field& field : kFields) {
    // These two are optional and hold no URL.
    if (field.member == &AppConfig::ca_file || field.member == &AppConfig::picture_hosts) continue;
    const std::string& value = config.*field.member;
    if (value.empty()) return std::string(field.key) + " is not set";
    if (!is_web_url(value))
      return std::string(field.key) + " is not an http or https URL: '" + value + "'";
  }
  // The entry server receives a child's name and school and answers with entry numbers: only a
  // verified TLS connection may carry that.
  if (!ascii::starts_with_ignoring_case(config.server_base_url, "https://"))
    return "server_base_url must be an https URL, not plain http: '" + config.server_base_url + "'";
  return {};
}

}  // namespace snowy
