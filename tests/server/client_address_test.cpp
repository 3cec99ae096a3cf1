// Which address a request is counted for, behind a trusted proxy and without one.

#include "server/client_address.h"

#include <gtest/gtest.h>

#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using namespace snowy::server;

TEST(ClientAddress, TheForwardedAddressCountsOnlyFromATrustedProxy) {
  const std::vector<std::string> proxies = {"10.0.0.1", "10.0.0.2"};
  struct Case {
    const char* peer;
    const char* forwarded;
    const char* client;
  } cases[] = {
      {"203.0.113.9", "", "203.0.113.9"},
      {"203.0.113.9", "198.51.100.7", "203.0.113.9"},  // anyone can write the header
      {"10.0.0.1", "", "10.0.0.1"},
      {"10.0.0.1", "198.51.100.7", "198.51.100.7"},
      {"10.0.0.1", "1.2.3.4, 198.51.100.7", "198.51.100.7"},   // the client wrote the first one
      {"10.0.0.1", "198.51.100.7, 10.0.0.2", "198.51.100.7"},  // through both proxies
      {"10.0.0.1", "not an address", "10.0.0.1"},
      {"10.0.0.1", "2001:db8::1", "2001:db8::1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(client_address(c.peer, c.forwarded, proxies), c.client)
        << c.peer << " / " << c.forwarded;
  std::vector<std::string> parsed;
  EXPECT_TRUE(parse_address_list("10.0.0.1, ::1", parsed));
  EXPECT_EQ(parsed, (std::vector<std::string>{"10.0.0.1", "::1"}));
  EXPECT_FALSE(parse_address_list("10.0.0.1, proxy.example", parsed));
}

class BehindAProxy : public ServerTest {};

TEST_F(BehindAProxy, LimitsCountEachForwardedClientOnItsOwn) {
  ServerConfig config = default_config();
  config.lookups_per_minute = 20;  // a burst of 5
  config.trusted_proxies = {"127.0.0.1"};
  start(config);
  auto count_limited = [this](const std::string& address) {
    int limited = 0;
    for (int i = 0; i < 7; ++i)
      limited +=
          client()->Get("/Train/api/select.php?id=", {{"X-Forwarded-For", address}})->status == 429;
    return limited;
  };
  const int first = count_limited("198.51.100.1");
  const int second = count_limited("198.51.100.2");
  EXPECT_GE(first, 1);  // 7 asked, a burst of 5 (and perhaps one more refilled meanwhile)
  EXPECT_LE(first, 2);
  EXPECT_GE(second, 1) << "another family behind the same proxy has its own allowance";
  EXPECT_LE(second, 2) << "another family behind the same proxy has its own allowance";
}

}  // namespace
}  // namespace server_test
