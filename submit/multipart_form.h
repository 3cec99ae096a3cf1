#pragma once
// The multipart form of an entry upload, framed byte for byte as the entry server expects:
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

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace snowy {
class Random;
}

// 40 characters drawn from 0-9, A-Z and a-z.
std::string make_multipart_boundary(snowy::Random& random);

class MultipartForm {
 public:
  explicit MultipartForm(std::string boundary) : boundary_(std::move(boundary)) {}

  void add_text(std::string_view name, std::string_view value);
  void add_file(std::string_view name, std::span<const uint8_t> content);
  // Writes the file part's head and then reads the file's bytes straight into the body, so the
  // photo is read once and never copied again. `head` is at least the first 8 bytes of the file
  // (fewer when the file is shorter); `size` its whole length. Returns "" or why the read failed
  // (the form is then unchanged).
  std::string add_file_from(std::string_view name, int fd, size_t size, std::string_view head);

  // "multipart/form-data; boundary=\"...\"".
  std::string content_type() const;
  // Reserve room for the body ahead (for instance the photo's size plus a little).
  void reserve(size_t bytes) { body_.reserve(bytes); }
  // The finished body, closing delimiter included. The form is empty afterwards.
  std::string take_body();

  static bool looks_like_png(std::string_view head, size_t size);

 private:
  void begin_part(std::string_view content_type, std::string_view name, std::string_view file_name);
  std::string boundary_;
  std::string body_;
};
