#pragma once
// The rules every text value of an upload follows before it is stored.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace snowy::server {

// The number of characters (code points) of well-formed UTF-8, or nothing when `text` is not
// well-formed (overlong forms, surrogates, values past U+10FFFF and stray bytes included).
std::optional<std::size_t> utf8_length(std::string_view text);

// Every ASCII comma replaced by the full-width comma "，" (U+FF0C): the lookup reply separates
// its fields with ASCII commas, so stored texts never hold one.
std::string replace_ascii_commas(std::string_view text);

// Every ASCII underscore replaced by the full-width low line "＿" (U+FF3F), for a text that is
// sent between two underscores.
std::string replace_underscores(std::string_view text);

}  // namespace snowy::server
