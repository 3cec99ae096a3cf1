#pragma once

#include <string>
#include <string_view>

namespace snowy {

// The charset parameter of a Content-Type value ("text/plain; charset=GBK" gives "GBK"), with
// quotes and backslash escapes of a quoted value removed; "" when there is none. The parameter
// name is matched without regard to case; the value is returned as written.
std::string charset_of(std::string_view content_type);

// Reply bytes as UTF-8 text: the bytes unchanged when the Content-Type names no charset or names
// UTF-8, otherwise converted from the named charset. A charset that this system does not know,
// or bytes that are not valid in it, give the bytes unchanged: decoding never fails and never
// throws.
std::string decode_to_utf8(std::string_view bytes, std::string_view content_type);

}  // namespace snowy
