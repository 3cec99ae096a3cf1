#pragma once
// The two reply layouts of the entry lookup, as the server writes them.

#include <string>
#include <string_view>

#include "server/storage.h"

namespace snowy::server {

enum class ReplyLayout { entry, map };

// The layout a lookup request asks for: the map layout when its Accept header names the
// parameter layout=map on any media range ("text/plain; layout=map"), the entry layout
// otherwise.
ReplyLayout layout_asked(std::string_view accept_header);

// "HOST/pictures/HASH": the picture's address without scheme, as field 5 and map field 1 carry it.
std::string picture_address(std::string_view host, std::string_view hash);

// name,introduction,user_name,school,picture address,number
std::string entry_layout_reply(const Entry& entry, std::string_view host);
// picture address,map,number_name_ (underscores in the name sent as "＿", so that the
// reader's first two underscores enclose the whole name)
std::string map_layout_reply(const Entry& entry, std::string_view host);

// Whether a request's Host header may be copied into a reply: a host name or address and an
// optional port, nothing that could add a field or a path.
bool is_safe_host(std::string_view host);

}  // namespace snowy::server
