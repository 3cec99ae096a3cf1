#pragma once
// The address of the client a request comes from. Behind a load balancer or proxy that the
// configuration trusts, that is the last address the proxy appended to X-Forwarded-For; from
// anyone else the header is ignored (a client could write anything into it).

#include <string>
#include <string_view>
#include <vector>

namespace snowy::server {

// `peer`: the TCP peer; `forwarded_for`: the request's X-Forwarded-For ("" when none);
// `trusted`: the proxies' addresses.
std::string client_address(const std::string& peer, std::string_view forwarded_for,
                           const std::vector<std::string>& trusted);

// "10.0.0.1, 10.0.0.2" into its addresses; false when one is not an IPv4 or IPv6 address.
bool parse_address_list(const std::string& text, std::vector<std::string>& out);

}  // namespace snowy::server
