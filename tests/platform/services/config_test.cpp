/*
 * Feeds the configuration parser small texts and files and compares either the values it finds or
 * the exact error message. Values reach an AppConfig from parse_config, from load_config, which
 * puts the path of the file into its errors, or from apply_override, which changes a config
 * already loaded. validate_config then judges the finished values, so a text can parse well and
 * still be refused there. Parsing and loading report through ConfigResult, while the other two
 * return an error string that is empty on success.
 */
#include "platform/services/config.h"

#include <gtest/gtest.h>

#include "platform/services/files.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

TEST(Config, ParsesKeysValuesCommentsAndBlankLines) {
  // The text mixes a byte order mark, a CRLF ending, tabs and trailing blanks, none of which may
  // reach a key or value. In partner_page_1 the value keeps its second '=' and its '#': the line
  // splits at the first '=', and a '#' inside a value starts no comment.
  ConfigResult r = parse_config(
      "\xEF\xBB\xBF# entry server\n"
      "server_base_url = https://entries.example:8443\r\n"
      "\n"
      "   # indented comment\n"
      "partner_page_1=https://a.example/page?x=1#top\n"
      "\tpartner_page_2 =   https://b.example/ \t\n"
      "ca_file =\n",
      "snowy.conf");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.config.server_base_url, "https://entries.example:8443");
  EXPECT_EQ(r.config.partner_page_1, "https://a.example/page?x=1#top");
  EXPECT_EQ(r.config.partner_page_2, "https://b.example/");
  EXPECT_EQ(r.config.ca_file, "");
}

TEST(Config, BadLinesAreReportedWithFileAndLine) {
  // Line numbers count comments and blank lines too: the second text has a header and an empty
  // line, so its bad line is number 3. Keys are matched with their case.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"server_base_url = https://x\nserver = https://y\n", "snowy.conf:2: unknown key 'server'"},
      {"# header\n\nserver_base_url https://x\n",
       "snowy.conf:3: expected 'key = value', found 'server_base_url https://x'"},
      {"ca_file = a\nca_file = b\n", "snowy.conf:2: duplicate key 'ca_file' (first set on line 1)"},
      {"  = https://x\n", "snowy.conf:1: no key before '='"},
      {"Server_Base_URL = https://x\n", "snowy.conf:1: unknown key 'Server_Base_URL'"},
  };
  for (const auto& c : cases) {
    ConfigResult r = parse_config(c.text, "snowy.conf");
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_EQ(r.config.server_base_url, "") << "a failed load hands back no partial config";
  }
}

TEST(Config, AMissingFileCannotBeRead) {
  testing::TempDir dir;
  const std::string path = dir / "absent.conf";
  EXPECT_EQ(load_config(path).error, path + ": cannot be read");
}

TEST(Config, LoadingAFileNamesItInErrors) {
  testing::TempDir dir;
  const std::string path = dir / "snowy.conf";
  ASSERT_EQ(write_text(path, "partner_page_1 = https://a\nbogus\n"), "");
  EXPECT_EQ(load_config(path).error, path + ":2: expected 'key = value', found 'bogus'");
}

TEST(Config, TheShippedDefaultFileIsValid) {
  // SNOWY_SOURCE_DIR must be a string literal, since the compiler joins it to the path beside it.
  ConfigResult r = load_config(SNOWY_SOURCE_DIR "/assets/config/snowy.conf");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(validate_config(r.config), "");
  EXPECT_EQ(r.config.server_base_url, "https://entries.snowy-express.example");
  EXPECT_EQ(r.config.ca_file, "");
}

TEST(Config, CommandLineOverridesReplaceOneValueEach) {
  AppConfig c;
  c.server_base_url = "https://old.example";
  EXPECT_EQ(apply_override(c, "--server=https://127.0.0.1:8443"), "");
  EXPECT_EQ(apply_override(c, "--partner1=https://p1.example/a=b"), "");
  EXPECT_EQ(apply_override(c, "--partner2=https://p2.example"), "");
  EXPECT_EQ(apply_override(c, "--ca-file=/tmp/ca.pem"), "");
  EXPECT_EQ(c.server_base_url, "https://127.0.0.1:8443");
  EXPECT_EQ(c.partner_page_1, "https://p1.example/a=b");
  EXPECT_EQ(c.partner_page_2, "https://p2.example");
  EXPECT_EQ(c.ca_file, "/tmp/ca.pem");
  // An empty value after '=' is accepted and clears the field, whereas an option without '=' is an
  // error.
  EXPECT_EQ(apply_override(c, "--ca-file="), "");
  EXPECT_EQ(c.ca_file, "");

  const AppConfig before = c;
  // "--serverx" shows that an option name must match as a whole, not just begin like a known one.
  for (const char* bad : {"--server", "--serverx=https://x", "--frobnicate=1", "server=x", ""}) {
    EXPECT_NE(apply_override(c, bad), "") << bad;
    EXPECT_EQ(c.server_base_url, before.server_base_url) << bad;
  }
  EXPECT_EQ(apply_override(c, "--server"), "option '--server' needs a value: --server=VALUE");
  // rfind with position 0 can match only at the start, so this checks the beginning of the message
  // and leaves the rest free.
  EXPECT_EQ(apply_override(c, "--frobnicate=1").rfind("unknown option '--frobnicate'", 0), 0u);
}

TEST(Config, ValidationWantsWebUrlsForServerAndPartnerPages) {
  // The values follow the order of the fields in AppConfig: server, first partner page, second
  // partner page, CA file. Partner pages may use plain http, the server may not, and the case of
  // the scheme does not matter.
  AppConfig good{"https://s.example", "http://p1.example", "HTTPS://p2.example", ""};
  EXPECT_EQ(validate_config(good), "");
  good.server_base_url = "HTTPS://s.example";
  EXPECT_EQ(validate_config(good), "");
  const struct {
    std::string AppConfig::*field;
    const char* value;
    const char* error;
  } cases[] = {
      {&AppConfig::server_base_url, "", "server_base_url is not set"},
      {&AppConfig::server_base_url, "ftp://s.example",
       "server_base_url is not an http or https URL: 'ftp://s.example'"},
      {&AppConfig::partner_page_1, "https://a b",
       "partner_page_1 is not an http or https URL: 'https://a b'"},
      {&AppConfig::partner_page_2, "https://",
       "partner_page_2 is not an http or https URL: 'https://'"},
      {&AppConfig::server_base_url, "http://s.example",
       "server_base_url must be an https URL, not plain http: 'http://s.example'"},
      {&AppConfig::server_base_url, "HTTP://127.0.0.1:8080",
       "server_base_url must be an https URL, not plain http: 'HTTP://127.0.0.1:8080'"},
  };
  for (const auto& c : cases) {
    // Each case spoils one field of a fresh copy of a valid config, so the message can come from
    // that field alone.
    AppConfig config = good;
    config.*c.field = c.value;
    EXPECT_EQ(validate_config(config), c.error);
  }
}

}  // namespace
// The picture hosts: empty by default (the entry server's host only), set by the file or the
// command line, and not a URL, so validation leaves them alone.
TEST(Config, PictureHostsComeFromTheFileOrTheCommandLine) {
  ConfigResult shipped = load_config(SNOWY_SOURCE_DIR "/assets/config/snowy.conf");
  ASSERT_TRUE(shipped.ok()) << shipped.error;
  EXPECT_EQ(shipped.config.picture_hosts, "");
  ConfigResult parsed = parse_config("picture_hosts = cdn.example, img.example:8443\n", "f");
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  // The list is kept as the text that was written, comma and space included, not split into hosts
  // here.
  EXPECT_EQ(parsed.config.picture_hosts, "cdn.example, img.example:8443");
  AppConfig config = shipped.config;
  EXPECT_EQ(apply_override(config, "--picture-hosts=cdn.example"), "");
  EXPECT_EQ(config.picture_hosts, "cdn.example");
  EXPECT_EQ(validate_config(config), "");
}

}  // namespace snowy
