/*
 * Builds the whole form in one string. Each part's delimiter and headers come from begin_part(),
 * and the content follows with nothing after it, since the next delimiter brings its own CRLF. Add
 * the parts in the order they should be sent and call take_body() last, as it writes the closing
 * delimiter.
 */
#include "protocol/multipart_form.h"

namespace snowy::protocol {
namespace {
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kTextType = "text/plain; charset=\"utf-8\"";
}  // namespace

std::string make_multipart_boundary(const std::function<std::size_t(std::size_t)>& pick) {
  std::string boundary(kBoundaryLength, '0');
  // `pick` must return less than 62, as its result is used as an index unchecked; 10 gives 'A'.
  for (char& c : boundary) c = kBoundaryAlphabet[pick(kBoundaryAlphabet.size())];
  return boundary;
}

bool MultipartForm::looks_like_png(std::string_view head, std::size_t size) {
  // `size` is that of the whole content, while `head` may be just its beginning. A content of
  // exactly the 8 signature bytes does not count as a PNG.
  return size > kPngSignature.size() && head.substr(0, kPngSignature.size()) == kPngSignature;
}

void MultipartForm::begin_part(std::string_view content_type, std::string_view name,
                               std::string_view file_name) {
  body_ += "\r\n--";
  body_ += boundary_;
  body_ += "\r\nContent-Type: ";
  body_ += content_type;
  body_ += "\r\nContent-disposition: form-data; name=\"";
  body_ += name;
  body_ += '"';
  // Text parts pass an empty file name and so get no filename parameter.
  if (!file_name.empty()) {
    body_ += "; filename=\"";
    body_ += file_name;
    body_ += '"';
  }
  body_ += "\r\n\r\n";
}

void MultipartForm::begin_file_part(std::string_view name, std::string_view head,
                                    std::size_t size) {
  bool png = looks_like_png(head, size);
  begin_part(png ? "image/png" : "application/octet-stream", name,
             std::string(name) + (png ? ".png" : ".dat"));
}

void MultipartForm::add_text(std::string_view name, std::string_view value) {
  begin_part(kTextType, name, {});
  body_ += value;
}

void MultipartForm::add_file(std::string_view name, std::string_view content) {
  begin_file_part(name, content, content.size());
  body_ += content;
}

std::span<char> MultipartForm::add_file_room(std::string_view name, std::size_t size,
                                             std::string_view head) {
  begin_file_part(name, head, size);
  std::size_t at = body_.size();
  // Growing the string may move it, which ends the validity of room handed out earlier, so the
  // pointer is taken only after this line. reserve() beforehand avoids the move.
  body_.resize(at + size);
  return {body_.data() + at, size};
}

std::string MultipartForm::content_type() const {
  return "multipart/form-data; boundary=\"" + boundary_ + "\"";
}

std::string MultipartForm::take_body() {
  body_ += "\r\n--";
  body_ += boundary_;
  body_ += "--\r\n";
  std::string body = std::move(body_);
  // A moved-from string has an unspecified value, so it is cleared explicitly. The boundary stays,
  // and a form filled again uses the same one.
  body_.clear();
  return body;
}

}  // namespace snowy::protocol
