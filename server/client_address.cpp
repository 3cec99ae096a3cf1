/*
 * Finds the client's address by walking X-Forwarded-For from its right end, starting from the TCP
 * peer. The walk goes on only while the address just reached is in the trusted list, which
 * parse_address_list can build from text.
 */
#include "server/client_address.h"

#include <arpa/inet.h>

#include <algorithm>

#include "protocol/ascii.h"

namespace snowy::server {
namespace {

bool is_address(const std::string& text) {
  // 16 bytes hold an IPv6 address, the larger of the two.
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

bool trusted_peer(const std::string& address, const std::vector<std::string>& trusted) {
  return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
}

}  // namespace

std::string client_address(const std::string& peer, std::string_view forwarded_for,
                           const std::vector<std::string>& trusted) {
  if (!trusted_peer(peer, trusted)) return peer;
  // From the right: every hop our own proxies added, until the first address they did not
  // vouch for, which is the client's.
  std::string client = peer;
  // With P and Q trusted, peer P and the header "X, C, Q": Q is trusted, C is not, so C is
  // returned and X is never read. A hop that is no address ends the walk at the last good one.
  while (!forwarded_for.empty()) {
    const std::size_t comma = forwarded_for.rfind(',');
    const std::string hop(ascii::trim_blanks(
        comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1)));
    if (!is_address(hop)) break;
    client = hop;
    if (!trusted_peer(hop, trusted)) break;
    forwarded_for =
        comma == std::string_view::npos ? std::string_view() : forwarded_for.substr(0, comma);
  }
  return client;
}

bool parse_address_list(const std::string& text, std::vector<std::string>& out) {
  out.clear();
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string item(ascii::trim_blanks(rest.substr(0, comma)));
    // Moved on before the checks, so that skipping an empty item cannot loop forever.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (item.empty()) continue;
    if (!is_address(item)) return false;
    out.push_back(item);
  }
  return true;
}

}  // namespace snowy::server
