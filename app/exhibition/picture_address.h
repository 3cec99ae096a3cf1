#pragma once
// Where the ride screen may fetch an entry's picture from. A lookup reply names the picture by
// host and path without a scheme; the picture is fetched over https, and only from the entry
// server's own host or from a host that the configuration names (`picture_hosts`), so that a
// reply cannot send the device to another machine, port or scheme.

#include <cstddef>
#include <string>
#include <string_view>

// The longest picture address that is fetched.
inline constexpr std::size_t kMaxPictureAddressBytes = 2048;

struct PictureUrl {
  std::string url;      // "https://" followed by the address, when allowed
  std::string problem;  // why the address is refused, "" when it is allowed
  bool ok() const { return problem.empty(); }
};

// The picture URL of a lookup reply's address. Allowed: at most kMaxPictureAddressBytes, no
// white space or control character, no user name ("user@host"), and a host (with its port, 443
// when none is named) that is the entry server's (from `server_base_url`) or one of
// `picture_hosts`, a list of "host" or "host:port" separated by commas or spaces. Host names
// compare without regard to case.
PictureUrl picture_url(std::string_view address, std::string_view server_base_url,
                       std::string_view picture_hosts);
