#pragma once
// The entry lookup on the wire: one GET of "/Train/api/select.php?id=<number>" on the entry
// server, answered by one line of comma-separated text in one of two layouts: the entry layout
// (read by the home and ride screens) and the map layout (read by the selection screen).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snowy::protocol {

inline constexpr std::string_view kLookupPath = "/Train/api/select.php?id=";
// The Accept header of a lookup that reads the map layout. The path and the query are the same
// for both layouts; this header tells a server which one the reader expects. A server that
// does not look at it answers as before.
inline constexpr std::string_view kMapLayoutAccept = "text/plain; layout=map";

// The entry number as a query value: unreserved characters pass, every other byte is %XX.
std::string percent_encode_query_value(std::string_view value);
// base_url + "/Train/api/select.php?id=" + the encoded number ("" gives a URL ending in "id=").
std::string lookup_url(std::string_view base_url, std::string_view entry_number);

// Splits a reply at every ASCII comma; nothing trimmed, empty fields kept. A text without a
// comma (the empty text included) gives exactly one field.
std::vector<std::string> split_reply(std::string_view text);

// The entry layout: six fields (a seventh and later ones are ignored). A reply of one field
// says that no entry has the number.
struct EntryLayout {
  std::string 作品名称;    // 1 entry name
  std::string 设计概念;    // 2 design concept
  std::string 参赛者姓名;  // 3 contestant's name
  std::string 就读学校;    // 4 school
  std::string 图片地址;    // 5 picture address: host and path, no scheme
  std::string 编号;        // 6 entry number, as received
};

// The entry layout of a split reply, or nothing when it has fewer than six fields.
std::optional<EntryLayout> read_entry_layout(const std::vector<std::string>& fields);

// The map layout: three fields (later ones are ignored).
struct MapLayout {
  std::string 图片地址;  // 1 picture address
  std::string 地图名称;  // 2 map name, "模擬地圖名稱1" to "模擬地圖名稱3"
  std::string 名称文本;  // 3 a text carrying the entry name between its first two underscores
};

// The map layout of a split reply, or nothing when it has fewer than three fields.
std::optional<MapLayout> read_map_layout(const std::vector<std::string>& fields);

// In the map layout, a first field of exactly this many UTF-16 code units says that no entry
// has the number.
inline constexpr std::size_t kNoEntryMarkLength = 10;
bool is_no_entry_mark(std::string_view first_field);

// The length of UTF-8 text in UTF-16 code units: two for a character beyond U+FFFF, one for
// any other, and one for each byte that is not part of a well-formed sequence (as a decoder
// would put U+FFFD in its place).
std::size_t utf16_length(std::string_view utf8);

}  // namespace snowy::protocol
