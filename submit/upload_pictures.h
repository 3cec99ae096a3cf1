#pragma once
// The entry upload request: the photo and the five form values as one multipart POST to the
// entry server's "/Train/api/upload.php", framed as protocol/multipart_form.h describes, in the
// part order of protocol/entry_upload.h. The task that sends it and handles the reply is
// ScanningArPaintingInterface::UploadPictures (submit/upload_pictures.cpp).

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/services/http_client.h"

namespace snowy {
class Random;
}

// The five values of one entry, as the form gave them (commas already replaced).
struct EntryFormValues {
  std::string 作品名称;
  std::string 设计概念;
  std::string 参赛者姓名;
  std::string 就读学校;
  std::string 年龄;  // the text of the input "级别"
};

// The text with every ASCII comma replaced by the full-width comma "，" (U+FF0C), so that a
// value never splits the comma-separated replies of the lookup; nothing else changes.
std::string replace_ascii_commas(std::string_view text);

// A photo larger than this is refused rather than read into memory.
inline constexpr std::size_t kMaxPhotoBytes = std::size_t{64} << 20;

// A fresh boundary for one upload, drawn from the device's random generator.
std::string upload_boundary(snowy::Random& random);

struct UploadRequest {
  snowy::HttpRequest request;
  std::string error;  // why the photo could not be read; the request is then empty
  bool ok() const { return error.empty(); }
};

// The whole request. The photo file is opened once and its bytes are read straight into the
// body, which is reserved up front and moved into the request, so the photo is never copied
// after the read. Parts: name, image_name, file, introduction, user_name, school, age. With
// `photo_folder` set, the photo must lie inside it once links are resolved.
UploadRequest build_upload_request(const std::string& server_base_url,
                                   const EntryFormValues& values, std::string_view image_name,
                                   const std::string& photo_path, std::string boundary,
                                   const std::string& photo_folder = "");
