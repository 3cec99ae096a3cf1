#pragma once
// The entry lookup: one GET of "/Train/api/select.php?id=<number>" on the entry server, whose
// reply is one line of comma-separated text. The readers (home screen, ride screen, selection
// screen) share the request, the split and the two reply layouts here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snowy {
class Log;
}

inline constexpr std::string_view kLookupPath = "/Train/api/select.php?id=";

// The entry number as a query value: unreserved characters pass, every other byte is %XX.
std::string percent_encode_query_value(std::string_view value);
// base_url + "/Train/api/select.php?id=" + the encoded number ("" gives a URL ending in "id=").
std::string lookup_url(std::string_view base_url, std::string_view entry_number);

// Splits at every ASCII comma; nothing trimmed, empty fields kept. A text without a comma (the
// empty text included) gives exactly one field.
std::vector<std::string> split_reply(std::string_view text);

// The entry layout: six fields (a seventh and later ones are ignored).
struct EntryLayout {
  std::string 作品名称;  // 1 entry name
  std::string 设计概念;  // 2 design concept
  std::string 参赛者姓名;  // 3 contestant's name
  std::string 就读学校;  // 4 school
  std::string 图片地址;  // 5 picture address: host and path, no scheme
  std::string 编号;      // 6 entry number, as received
};

// The entry layout of a reply, or nothing when it has fewer than six fields.
std::optional<EntryLayout> read_entry_layout(const std::vector<std::string>& fields);

// The six log lines that every entry-layout reader writes first, in order, at error level.
void log_entry_layout(snowy::Log& log, const EntryLayout& entry);
