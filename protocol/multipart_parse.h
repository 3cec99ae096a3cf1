#pragma once
// Reading a multipart/form-data body, as the entry server (and the simulator's stand-in for it)
// reads an upload.

#include <string>
#include <string_view>
#include <vector>

namespace snowy::protocol {

// One part of a multipart/form-data body. `content_type` is the part's Content-Type header as
// sent ("" when the part has none); `filename` is "" when the part names no file.
struct MultipartPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string data;  // the part's bytes, exactly as sent
};

struct MultipartParse {
  std::vector<MultipartPart> parts;  // in the order sent
  std::string error;                 // empty when the whole body was well-formed

  bool ok() const { return error.empty(); }
  // The first part of that name, or nullptr.
  const MultipartPart* find(std::string_view name) const;
};

// Parses a multipart/form-data body strictly (RFC 7578 framing over RFC 2046 boundaries): the
// boundary comes from the request's Content-Type header (quoted or not); every part needs a
// Content-Disposition of form-data with a name; the closing delimiter must be there. A preamble
// before the first delimiter and an epilogue after the last are ignored. Header names are
// matched without regard to case. On any error `parts` is empty and `error` says what and where.
MultipartParse parse_multipart(std::string_view content_type_header, std::string_view body);

}  // namespace snowy::protocol
