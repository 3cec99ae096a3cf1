/*
 * Turns an address without a scheme into an https URL, or into the reason for refusing it. Length
 * and characters are checked first, then the authority is parsed and its host and port are looked
 * for among the allowed origins. The address and the allowed entries go through the same parser,
 * so both sides are normalised alike. The first failed check ends the call with url still empty.
 */
#include "app/exhibition/picture_address.h"

#include <optional>
#include <vector>

namespace {

constexpr int kHttpsPort = 443;

// Host and port count together, so a host allowed on 443 does not match the same host on 8443.
struct Origin {
  std::string host;  // lower case
  int port = kHttpsPort;
  bool operator==(const Origin&) const = default;
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "host", "host:port", "[v6]" or "[v6]:port": the origin, or why it is not one.
std::optional<Origin> parse_authority(std::string_view authority, std::string& problem) {
  std::string_view host = authority, port;
  // Brackets are handled first because an IPv6 address holds colons of its own: "[::1]:8443" gives
  // host "[::1]" and port "8443".
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      problem = "an unclosed IPv6 address";
      return std::nullopt;
    }
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        problem = "text after the IPv6 address";
        return std::nullopt;
      }
      port = rest.substr(1);
      // The "x" is no digit, so the loop below refuses "host:", whereas an empty port would pass
      // as the default 443.
      if (port.empty()) port = "x";  // a colon without a port
    }
  } else if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) port = "x";
  }
  if (host.empty()) {
    problem = "no host";
    return std::nullopt;
  }
  Origin origin{lower(host), kHttpsPort};
  if (!port.empty()) {
    int value = 0;
    for (char c : port) {
      // Testing value before the next digit is added keeps it at 655359 or less, so a long run of
      // digits cannot overflow the int.
      if (c < '0' || c > '9' || value > 65535) {
        problem = "the port \"" + std::string(port == "x" ? "" : port) + "\" is not a number";
        return std::nullopt;
      }
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) {
      problem = "the port " + std::string(port) + " is out of range";
      return std::nullopt;
    }
    origin.port = value;
  }
  return origin;
}

std::string_view authority_of(std::string_view address) {
  // Without a delimiter find_first_of gives npos and substr returns the whole address.
  return address.substr(0, address.find_first_of("/?#"));
}

std::vector<Origin> allowed_origins(std::string_view server_base_url,
                                    std::string_view picture_hosts) {
  std::vector<Origin> origins;
  std::string ignored;
  std::string_view server = server_base_url;
  // The scheme is cut off unread, so a base URL that names no port stands for 443 whatever its
  // scheme.
  if (std::size_t scheme = server.find("://"); scheme != std::string_view::npos)
    server.remove_prefix(scheme + 3);
  std::string_view server_authority = authority_of(server);
  if (server_authority.find('@') == std::string_view::npos)
    if (auto origin = parse_authority(server_authority, ignored)) origins.push_back(*origin);
  while (!picture_hosts.empty()) {
    std::size_t end = picture_hosts.find_first_of(", \t");
    std::string_view entry = picture_hosts.substr(0, end);
    // The separator goes with the entry, so "a, b" yields "a", an empty entry that is skipped, and
    // "b".
    picture_hosts.remove_prefix(end == std::string_view::npos ? picture_hosts.size() : end + 1);
    if (entry.empty()) continue;
    if (auto origin = parse_authority(entry, ignored)) origins.push_back(*origin);
  }
  return origins;
}

}  // namespace

PictureUrl picture_url(std::string_view address, std::string_view server_base_url,
                       std::string_view picture_hosts) {
  PictureUrl result;
  if (address.empty()) {
    result.problem = "the address is empty";
    return result;
  }
  if (address.size() > kMaxPictureAddressBytes) {
    result.problem = "the address is longer than " + std::to_string(kMaxPictureAddressBytes) +
                     " bytes (" + std::to_string(address.size()) + ")";
    return result;
  }
  for (char c : address) {
    auto byte = static_cast<unsigned char>(c);
    // As an unsigned value, a UTF-8 byte of 0x80 or more is not mistaken for a control character.
    if (byte <= 0x20 || byte == 0x7f || c == '\\') {
      result.problem = "the address holds white space, a control character or a backslash";
      return result;
    }
  }
  std::string_view authority = authority_of(address);
  if (authority.find('@') != std::string_view::npos) {
    result.problem = "the address names a user (\"user@host\")";
    return result;
  }
  // The parser writes its reason into result.problem, which the next step wraps in a fuller
  // message.
  std::optional<Origin> origin = parse_authority(authority, result.problem);
  if (!origin) {
    result.problem = "the address's host is not valid: " + result.problem;
    return result;
  }
  bool allowed = false;
  for (const Origin& o : allowed_origins(server_base_url, picture_hosts)) allowed |= o == *origin;
  if (!allowed) {
    result.problem = "the host " + std::string(authority) +
                     " is neither the entry server's nor one of picture_hosts";
    return result;
  }
  // The address goes in as it was written, since only the compared copy of the host was lowered
  // and the path may depend on case.
  result.url = "https://" + std::string(address);
  return result;
}
