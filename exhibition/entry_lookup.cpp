/*
 * Builds the address of a lookup and takes its reply apart. The text goes through split_reply, and
 * the fields then go to read_entry_layout, which refuses a reply that is too short. The functions
 * share no state.
 */
#include "exhibition/entry_lookup.h"

#include "platform/services/log.h"

std::string percent_encode_query_value(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // Unsigned, so that bytes from 0x80 up stay positive and index kHex correctly: "号" is E5 8F B7
  // in UTF-8 and becomes "%E5%8F%B7".
  for (unsigned char c : value) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string lookup_url(std::string_view base_url, std::string_view entry_number) {
  std::string url(base_url);
  url += kLookupPath;
  url += percent_encode_query_value(entry_number);
  return url;
}

std::vector<std::string> split_reply(std::string_view text) {
  std::vector<std::string> fields;
  size_t begin = 0;
  for (;;) {
    size_t comma = text.find(',', begin);
    if (comma == std::string_view::npos) {
      // After a trailing comma begin equals the text's size, which substr allows: "a,b," gives
      // "a", "b" and "".
      fields.emplace_back(text.substr(begin));
      return fields;
    }
    fields.emplace_back(text.substr(begin, comma - begin));
    begin = comma + 1;
  }
}

std::optional<EntryLayout> read_entry_layout(const std::vector<std::string>& fields) {
  if (fields.size() < 6) return std::nullopt;
  return EntryLayout{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

void log_entry_layout(snowy::Log& log, const EntryLayout& e) {
  log.error("作品名称：" + e.作品名称);
  log.error("设计概念：" + e.设计概念);
  log.error("参赛者姓名：" + e.参赛者姓名);
  log.error("就读学校：" + e.就读学校);
  log.error("图片地址：" + e.图片地址);
  log.error("编号：" + e.编号);
}
