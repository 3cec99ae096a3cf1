#pragma once
// Reading an upload's multipart form into an entry to store, or the reason it is refused.

#include <cstddef>
#include <string>
#include <string_view>

#include "server/storage.h"

namespace snowy::server {

inline constexpr std::size_t kMaxTextCharacters = 200;

struct UploadRead {
  NewEntry entry;     // texts, picture, its hash and type; map and state are the caller's
  std::string error;  // why the upload is refused; "" when it is accepted
  bool ok() const { return error.empty(); }
};

// Every part of the upload present once, each text at most 200 characters of well-formed
// UTF-8 (its ASCII commas then replaced by "，"), "image_name" without a path separator, and
// the picture accepted by check_picture.
UploadRead read_upload(std::string_view content_type, std::string_view body);

}  // namespace snowy::server
