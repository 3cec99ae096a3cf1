#include "platform/ui/ui_package_diagnostics.h"

#include <string>

#include "platform/ui/ui_font.h"

namespace snowy {

namespace {

// Calls visit(offset, byte) for every byte of JSON text outside string literals, until visit
// returns false; returns whether it ran to the end.
template <class Visit>
bool visit_outside_strings(std::string_view text, Visit visit) {
  bool in_string = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (!visit(i, c))
      return false;
  }
  return true;
}

// Byte offset of the first occurrence of a number literal outside strings, or the text's size.
// The JSON library reports a number too large for a double without its position.
size_t number_literal_offset(std::string_view text, std::string_view literal) {
  size_t found = text.size();
  visit_outside_strings(text, [&](size_t i, char) {
    if (literal.empty() || !text.substr(i).starts_with(literal)) return true;
    found = i;
    return false;
  });
  return found;
}

// The text with bytes that are not UTF-8, and control characters, written as \xNN.
std::string printable(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80             ? 1
               : (b & 0xE0) == 0xC0 ? 2
               : (b & 0xF0) == 0xE0 ? 3
               : (b & 0xF8) == 0xF0 ? 4
                                    : 0;
    bool ok = n > 0 && i + n <= s.size() && (n > 1 || (b >= 0x20 && b != 0x7F));
    if (ok && n > 1) {
      std::string_view seq = s.substr(i, n);
      std::u32string cp = decode_utf8(seq);
      ok = cp.size() == 1 && (cp[0] != 0xFFFD || seq == "\xEF\xBF\xBD");
    }
    if (ok) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    ++i;
  }
  return out;
}

// The JSON library's message quotes what it read last, which may be a whole unterminated
// string of megabytes, in any bytes: keep it short and printable.
std::string short_message(std::string what) {
  constexpr std::string_view kQuote = "; last read: '";
  constexpr size_t kMaxQuoted = 40;
  auto p = what.find(kQuote);
  if (p != std::string::npos && what.size() - p - kQuote.size() > kMaxQuoted + 1) {
    what.resize(p + kQuote.size() + kMaxQuoted);
    what += "...'";
  }
  return printable(what);
}

}  // namespace

std::pair<size_t, size_t> line_column(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

bool nesting_within_limit(std::string_view text, int max_depth, size_t& offset) {
  int depth = 0;
  return visit_outside_strings(text, [&](size_t i, char c) {
    if (c == '[' || c == '{') {
      if (++depth > max_depth) {
        offset = i;
        return false;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
    return true;
  });
}

std::string json_error_where(std::string_view text, const nlohmann::json::exception& e) {
  std::string what = e.what();
  size_t offset = text.size();
  if (auto* pe = dynamic_cast<const nlohmann::json::parse_error*>(&e)) {
    // byte is 1-based and points just past the offending character.
    offset = pe->byte > 0 ? pe->byte - 1 : 0;
    if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
  } else if (auto q = what.find('\''); q != std::string::npos) {
    // "number overflow parsing '1e400'"
    size_t end = what.find('\'', q + 1);
    size_t length = end == std::string::npos ? 0 : end - q - 1;
    std::string literal = what.substr(q + 1, length);
    offset = number_literal_offset(text, literal);
    what = "number out of range " + (literal.size() > 40 ? literal.substr(0, 40) + "..." : literal);
  }
  auto [line, col] = line_column(text, offset);
  return "line " + std::to_string(line) + ", column " + std::to_string(col) + ": " +
         short_message(std::move(what));
}

}  // namespace snowy
