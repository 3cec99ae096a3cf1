/*
 * Builds a multipart/form-data body in memory. The add methods write a delimiter and headers
 * through begin_part, then append the content to body_; take_body closes the form and hands it
 * over. The type and extension of a file part are judged from its leading bytes. The request's
 * header must carry content_type() of the same object, because the boundary there has to match the
 * one in the body.
 */
#include "submit/multipart_form.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/services/random.h"

namespace {
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kTextType = "text/plain; charset=\"utf-8\"";
}  // namespace

std::string make_multipart_boundary(snowy::Random& random) {
  static constexpr char kAlphabet[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string boundary(40, '0');
  // 62 counts the digits and letters; the array holds one more element, its terminating zero.
  for (char& c : boundary) c = kAlphabet[random.range(0, 62)];
  return boundary;
}

bool MultipartForm::looks_like_png(std::string_view head, size_t size) {
  // The size is passed apart from the head because the head may be only the first 8 bytes of a
  // much longer file.
  return size > kPngSignature.size() && head.substr(0, kPngSignature.size()) == kPngSignature;
}

void MultipartForm::begin_part(std::string_view content_type, std::string_view name,
                               std::string_view file_name) {
  // The line break belongs to the delimiter, so it adds nothing to the content of the part before.
  body_ += "\r\n--";
  body_ += boundary_;
  body_ += "\r\nContent-Type: ";
  body_ += content_type;
  body_ += "\r\nContent-disposition: form-data; name=\"";
  body_ += name;
  body_ += '"';
  if (!file_name.empty()) {
    body_ += "; filename=\"";
    body_ += file_name;
    body_ += '"';
  }
  body_ += "\r\n\r\n";
}

void MultipartForm::add_text(std::string_view name, std::string_view value) {
  begin_part(kTextType, name, {});
  body_ += value;
}

void MultipartForm::add_file(std::string_view name, std::span<const uint8_t> content) {
  std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
  bool png = looks_like_png(bytes, bytes.size());
  begin_part(png ? "image/png" : "application/octet-stream", name,
             std::string(name) + (png ? ".png" : ".dat"));
  body_ += bytes;
}

std::string MultipartForm::add_file_from(std::string_view name, int fd, size_t size,
                                         std::string_view head) {
  // Remembers the length before the part's head, so a failed read can cut off head and content
  // together.
  size_t mark = body_.size();
  bool png = looks_like_png(head, size);
  begin_part(png ? "image/png" : "application/octet-stream", name,
             std::string(name) + (png ? ".png" : ".dat"));
  // An offset is kept rather than a pointer, since resize() may move the buffer.
  size_t at = body_.size();
  body_.resize(at + size);
  size_t done = 0;
  while (done < size) {
    // pread may return fewer bytes than asked, so the loop continues at done. It takes its own
    // offset and leaves the descriptor's position alone.
    ssize_t n = ::pread(fd, body_.data() + at + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before size bytes, for instance because it was shortened after
    // being measured.
    if (n <= 0) {
      body_.resize(mark);
      return n < 0 ? std::strerror(errno) : "the file ended early";
    }
    done += static_cast<size_t>(n);
  }
  return "";
}

std::string MultipartForm::content_type() const {
  return "multipart/form-data; boundary=\"" + boundary_ + "\"";
}

std::string MultipartForm::take_body() {
  body_ += "\r\n--";
  body_ += boundary_;
  body_ += "--\r\n";
  std::string body = std::move(body_);
  // A moved-from string has unspecified content, so it is emptied explicitly.
  body_.clear();
  return body;
}
