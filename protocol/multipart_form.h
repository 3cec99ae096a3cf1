#pragma once
// A multipart form built byte for byte as the entry server expects:
//
//   for every part:  CRLF "--" boundary CRLF
//                    "Content-Type: " type CRLF
//                    "Content-disposition: form-data; name=\"NAME\"" [; filename="F"] CRLF CRLF
//                    content
//   after the last:  CRLF "--" boundary "--" CRLF
//
// Text parts are typed text/plain; charset="utf-8". A file part is typed image/png with the
// file name NAME.png when its content is a PNG (longer than the 8-byte signature and starting
// with it), else application/octet-stream with NAME.dat.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace snowy::protocol {

inline constexpr std::size_t kBoundaryLength = 40;
inline constexpr std::string_view kBoundaryAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A fresh boundary: 40 characters, each kBoundaryAlphabet[pick(62)], where pick(n) draws an
// index uniformly from [0, n).
std::string make_multipart_boundary(const std::function<std::size_t(std::size_t)>& pick);

class MultipartForm {
 public:
  explicit MultipartForm(std::string boundary) : boundary_(std::move(boundary)) {}

  void add_text(std::string_view name, std::string_view value);
  void add_file(std::string_view name, std::string_view content);
  // Writes the head of a file part whose content is `size` bytes starting with `head` (at least
  // its first 8 bytes, fewer when it is shorter) and returns the room for that content inside
  // the body, for the caller to fill, for instance straight from a file, so that the bytes are
  // never copied again. The room is valid until the form changes next.
  std::span<char> add_file_room(std::string_view name, std::size_t size, std::string_view head);

  // "multipart/form-data; boundary=\"...\"".
  std::string content_type() const;
  // Reserve room for the body ahead (for instance the photo's size plus a little).
  void reserve(std::size_t bytes) { body_.reserve(bytes); }
  // The finished body, closing delimiter included. The form is empty afterwards.
  std::string take_body();

  // Longer than the PNG signature and starting with it; `head` is the content's first bytes.
  static bool looks_like_png(std::string_view head, std::size_t size);

 private:
  void begin_part(std::string_view content_type, std::string_view name, std::string_view file_name);
  void begin_file_part(std::string_view name, std::string_view head, std::size_t size);

  std::string boundary_;
  std::string body_;
};

}  // namespace snowy::protocol
