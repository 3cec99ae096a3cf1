#include "platform/services/text_decoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>

#include "protocol/ascii.h"

namespace snowy {
namespace {

using ascii::equals_ignoring_case;
using ascii::lower;
bool is_space(char c) { return ascii::is_blank(c); }
std::string_view trim(std::string_view s) { return ascii::trim_blanks(s); }

// Charset names come from the network and go to iconv_open, which also reads "//" suffixes as
// options: only plain registry-style names are passed on.
bool is_plain_charset_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.' || c == ':' || c == '+';
    if (!ok) return false;
  }
  return true;
}

bool is_utf8_name(std::string_view name) {
  return equals_ignoring_case(name, "utf-8") || equals_ignoring_case(name, "utf8");
}

// Converts all of `bytes` from `charset` to UTF-8; false when iconv does not know the charset or
// the bytes are not a complete, valid text in it.
bool convert(std::string_view bytes, const std::string& charset, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;

  out.clear();
  char* in = const_cast<char*>(bytes.data());  // iconv's signature; the input is not written
  std::size_t in_left = bytes.size();
  char chunk[4096];
  bool ok = true;
  // Input first, then calls without input that flush the shift state of stateful charsets.
  bool flushing = false;
  while (true) {
    if (!flushing && in_left == 0) flushing = true;
    char* dst = chunk;
    std::size_t dst_left = sizeof chunk;
    std::size_t rc = flushing ? iconv(cd, nullptr, nullptr, &dst, &dst_left)
                              : iconv(cd, &in, &in_left, &dst, &dst_left);
    int err = errno;
    out.append(chunk, static_cast<std::size_t>(dst - chunk));
    if (rc == static_cast<std::size_t>(-1)) {
      if (err == E2BIG) continue;
      ok = false;  // EILSEQ: invalid bytes; EINVAL: the text ends inside a character
      break;
    }
    if (flushing) break;
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

std::string charset_of(std::string_view content_type) {
  const std::size_t size = content_type.size();
  std::size_t pos = content_type.find(';');  // parameters follow the media type
  while (pos != std::string_view::npos && pos < size) {
    ++pos;  // past ';'
    while (pos < size && is_space(content_type[pos])) ++pos;
    std::size_t name_start = pos;
    while (pos < size && content_type[pos] != '=' && content_type[pos] != ';') ++pos;
    if (pos >= size) return "";
    if (content_type[pos] == ';') continue;  // a parameter without a value
    std::string_view name = trim(content_type.substr(name_start, pos - name_start));
    ++pos;  // past '='
    while (pos < size && is_space(content_type[pos])) ++pos;

    std::string value;
    if (pos < size && content_type[pos] == '"') {
      for (++pos; pos < size && content_type[pos] != '"'; ++pos) {
        if (content_type[pos] == '\\' && pos + 1 < size) ++pos;
        value.push_back(content_type[pos]);
      }
    } else {
      std::size_t end = content_type.find(';', pos);
      if (end == std::string_view::npos) end = size;
      value = std::string(trim(content_type.substr(pos, end - pos)));
    }
    if (equals_ignoring_case(name, "charset")) return value;
    pos = content_type.find(';', pos);
  }
  return "";
}

std::string decode_to_utf8(std::string_view bytes, std::string_view content_type) {
  std::string charset = charset_of(content_type);
  if (charset.empty() || is_utf8_name(charset) || !is_plain_charset_name(charset)) {
    return std::string(bytes);
  }
  std::string out;
  if (!convert(bytes, charset, out)) return std::string(bytes);
  return out;
}

}  // namespace snowy
