/*
 * Splits a multipart/form-data body into its parts in one forward pass, stopping at the first
 * error. parse_multipart gets the boundary from the request header through parse_header_value,
 * which also reads each part's Content-Disposition, and has boundary_problem check it before the
 * body is searched. A single offset, pos, then moves from boundary line to headers to content;
 * each round of the outer loop must begin with it on the two dashes of a boundary line. The result
 * holds copies, so it does not depend on the caller's buffers.
 */
#include "protocol/multipart_parse.h"

#include <optional>

#include "protocol/ascii.h"

namespace snowy::protocol {
namespace {

constexpr std::string_view kCrlf = "\r\n";

using ascii::equals_ignoring_case;
using ascii::lower;
bool is_space(char c) { return ascii::is_blank(c); }
std::string_view trim(std::string_view s) { return ascii::trim_blanks(s); }

// A header value of the form `value *( ";" name "=" ( token | quoted-string ) )`, as both
// Content-Type and Content-Disposition are written.
struct HeaderValue {
  std::string value;  // before the first ';', trimmed
  std::vector<std::pair<std::string, std::string>> parameters;
  // Set at the first malformed parameter. The value and any earlier parameters stay filled in, so
  // callers test this before using them.
  std::string error;

  // The first match wins when a name is repeated. A missing parameter gives nullopt, which keeps
  // it apart from one sent with an empty value.
  std::optional<std::string> parameter(std::string_view name) const {
    for (const auto& [key, val] : parameters) {
      if (equals_ignoring_case(key, name)) return val;
    }
    return std::nullopt;
  }
};

HeaderValue parse_header_value(std::string_view text) {
  HeaderValue result;
  std::size_t pos = text.find(';');
  // Without a ';' pos is npos: substr then takes the whole text and the loop below does not run.
  result.value = std::string(trim(text.substr(0, pos)));
  while (pos != std::string_view::npos && pos < text.size()) {
    ++pos;  // past ';'
    while (pos < text.size() && is_space(text[pos])) ++pos;
    if (pos == text.size()) break;  // a trailing ';'
    std::size_t equals = text.find('=', pos);
    std::size_t semicolon = text.find(';', pos);
    // The '=' must come before the next ';'. In `a; b; c=1` the ';' after b comes first, so b is
    // refused instead of becoming part of a name that runs up to c. With no ';' left, npos is
    // larger than any offset and the last parameter passes.
    if (equals == std::string_view::npos || semicolon < equals) {
      result.error = "a parameter without a value";
      return result;
    }
    std::string name(trim(text.substr(pos, equals - pos)));
    if (name.empty()) {
      result.error = "a parameter without a name";
      return result;
    }
    pos = equals + 1;
    while (pos < text.size() && is_space(text[pos])) ++pos;
    std::string value;
    if (pos < text.size() && text[pos] == '"') {
      bool closed = false;
      // Going character by character lets a quoted value hold a ';', so "a;b.png" stays whole.
      for (++pos; pos < text.size(); ++pos) {
        if (text[pos] == '"') {
          closed = true;
          ++pos;
          break;
        }
        // Drops the backslash and keeps the character after it, so an escaped quote becomes part
        // of the value instead of closing it.
        if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
        value.push_back(text[pos]);
      }
      if (!closed) {
        result.error = "an unterminated quoted value of \"" + name + "\"";
        return result;
      }
      while (pos < text.size() && is_space(text[pos])) ++pos;
      if (pos < text.size() && text[pos] != ';') {
        result.error = "text after the quoted value of \"" + name + "\"";
        return result;
      }
    } else {
      // An unquoted value runs to the next ';'. When there is none, npos serves as the length, and
      // storing it in pos ends the outer loop.
      std::size_t end = text.find(';', pos);
      value = std::string(trim(text.substr(pos, end == std::string_view::npos ? end : end - pos)));
      pos = end;
    }
    result.parameters.emplace_back(std::move(name), std::move(value));
    if (pos != std::string_view::npos && pos < text.size() && text[pos] != ';') {
      pos = text.find(';', pos);
    }
  }
  return result;
}

bool is_boundary_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // A space may stand inside a boundary; boundary_problem refuses it only at the end.
  return std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

// Returns the reason for refusing the boundary, or empty text when it is usable. The length is
// tested first because back() needs at least one character.
std::string boundary_problem(std::string_view boundary) {
  if (boundary.empty() || boundary.size() > 70) return "the boundary must be 1 to 70 characters";
  for (char c : boundary) {
    if (!is_boundary_char(c)) return "the boundary holds a character not allowed in it";
  }
  if (boundary.back() == ' ') return "the boundary ends in a space";
  return "";
}

// Starts from a fresh result, so an error in the third part also drops the two already read.
MultipartParse failure(std::string error) {
  MultipartParse result;
  result.error = std::move(error);
  return result;
}

}  // namespace

// Names are compared exactly, case included. The pointer goes into parts and is good only while
// that vector lives unchanged.
const MultipartPart* MultipartParse::find(std::string_view name) const {
  for (const MultipartPart& part : parts) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

MultipartParse parse_multipart(std::string_view content_type_header, std::string_view body) {
  HeaderValue content_type = parse_header_value(content_type_header);
  if (!content_type.error.empty()) return failure("Content-Type: " + content_type.error);
  if (!equals_ignoring_case(content_type.value, "multipart/form-data")) {
    return failure("the Content-Type is not multipart/form-data");
  }
  std::optional<std::string> boundary = content_type.parameter("boundary");
  if (!boundary) return failure("the Content-Type names no boundary");
  if (std::string problem = boundary_problem(*boundary); !problem.empty()) return failure(problem);

  const std::string dash_boundary = "--" + *boundary;
  // The CR LF before the dashes belongs to the delimiter, not to the content: for `abc`, CR LF,
  // boundary, the part's data is three bytes long.
  const std::string delimiter = std::string(kCrlf) + dash_boundary;

  // The first boundary line starts the body or a line after the preamble.
  std::size_t pos;
  if (body.substr(0, dash_boundary.size()) == dash_boundary) {
    pos = 0;
  } else {
    pos = body.find(delimiter);
    if (pos == std::string_view::npos) return failure("no boundary line in the body");
    // Both branches leave pos on the dashes, not on the line break before them.
    pos += kCrlf.size();
  }

  MultipartParse result;
  while (true) {
    const std::string where = "part " + std::to_string(result.parts.size() + 1) + ": ";
    pos += dash_boundary.size();  // at the end of a boundary line's "--boundary"
    // Tested before padding is skipped, so the closing dashes must follow the boundary directly.
    if (body.substr(pos, 2) == "--") {
      if (result.parts.empty()) return failure("the body holds no part");
      return result;  // the closing delimiter; an epilogue after it is ignored
    }
    while (pos < body.size() && is_space(body[pos])) ++pos;  // transport padding
    if (body.substr(pos, 2) != kCrlf) {
      return failure(where + "the boundary line does not end in CR LF");
    }
    pos += kCrlf.size();

    MultipartPart part;
    bool has_disposition = false;
    bool has_type = false;
    // Takes one header line per round; the empty line that ends them leaves pos on the first byte
    // of content. Headers with other names are passed over once their form is checked.
    while (true) {
      std::size_t eol = body.find(kCrlf, pos);
      if (eol == std::string_view::npos) return failure(where + "the headers do not end");
      std::string_view line = body.substr(pos, eol - pos);
      pos = eol + kCrlf.size();
      if (line.empty()) break;
      if (is_space(line.front())) return failure(where + "a folded header line");
      std::size_t colon = line.find(':');
      if (colon == std::string_view::npos || colon == 0) {
        return failure(where + "a header line without a name");
      }
      std::string_view name = line.substr(0, colon);
      std::string_view value = trim(line.substr(colon + 1));
      if (equals_ignoring_case(name, "Content-Disposition")) {
        if (has_disposition) return failure(where + "two Content-Disposition headers");
        has_disposition = true;
        HeaderValue disposition = parse_header_value(value);
        if (!disposition.error.empty()) {
          return failure(where + "Content-Disposition: " + disposition.error);
        }
        if (!equals_ignoring_case(disposition.value, "form-data")) {
          return failure(where + "the Content-Disposition is not form-data");
        }
        std::optional<std::string> part_name = disposition.parameter("name");
        if (!part_name) return failure(where + "the Content-Disposition names no part");
        part.name = std::move(*part_name);
        // A missing filename and an empty one come out the same, whereas a missing name is an
        // error.
        part.filename = disposition.parameter("filename").value_or("");
      } else if (equals_ignoring_case(name, "Content-Type")) {
        if (has_type) return failure(where + "two Content-Type headers");
        has_type = true;
        part.content_type = std::string(value);
      }
    }
    if (!has_disposition) return failure(where + "no Content-Disposition header");

    // Empty content is accepted: the delimiter's CR LF then follows the blank line at once, end
    // equals pos and data is empty.
    std::size_t end = body.find(delimiter, pos);
    if (end == std::string_view::npos) return failure(where + "no boundary after the content");
    part.data = std::string(body.substr(pos, end - pos));
    result.parts.push_back(std::move(part));
    // Back on the dashes, as the loop's start expects. The boundary line that ended this part also
    // opens the next one or closes the body.
    pos = end + kCrlf.size();
  }
}

}  // namespace snowy::protocol
