#pragma once
// The entry number as the ride screen's number label shows it.

#include <optional>
#include <string>
#include <string_view>

// Reads `text` as a decimal 32-bit signed integer (white space around it and one leading sign
// allowed) and writes it with at least five digits, zero-padded on the left after the sign:
// "7" gives "00007", "123456" gives "123456", "-42" gives "-00042". Nothing for any other text,
// a number outside the 32-bit range included.
std::optional<std::string> format_entry_number(std::string_view text);
