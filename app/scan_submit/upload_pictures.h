#pragma once
// The entry upload of the scan-and-submit screen: the photo and the five form values as one
// multipart POST to the entry server's "/Train/api/upload.php", framed as
// protocol/multipart_form.h describes, in the part order of protocol/entry_upload.h, and what
// the reply does to the settings and the entry record. The screen's task
// ScanningArPaintingInterface::UploadPictures runs the two steps around the request and shows
// the result.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/http_client.h"

namespace snowy {
class Random;
struct Services;
class World;
}  // namespace snowy

// The five values of one entry (in UploadPictures, with their commas replaced).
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

// The most characters a form value holds, as the entry server keeps them: the inputs take no more
// typing, and the upload sends no more of a value that a program set longer.
inline constexpr std::size_t kMaxFormValueCharacters = 200;

// The first kMaxFormValueCharacters characters (code points) of text.
std::string_view bounded_form_value(std::string_view text);

// A photo larger than this is refused rather than read into memory.
inline constexpr std::size_t kMaxPhotoBytes = std::size_t{64} << 20;

// The longest reply taken for an entry number: a 32-bit number with white space around it.
inline constexpr std::size_t kMaxEntryNumberBytes = 40;

// True when an upload reply reads as an entry number: a decimal 32-bit integer as the ride screen
// reads it (white space around it and a leading sign allowed), at most kMaxEntryNumberBytes long.
// The text is stored as received all the same, white space included.
bool reads_as_entry_number(std::string_view text);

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

// The two steps of one upload and the values it keeps from the first to the second.
class UploadPictures {
 public:
  // The services send and store; the World's live entry record gives the photo and keeps the
  // values.
  UploadPictures(snowy::Services& services, const snowy::World& world)
      : services_(services), world_(world) {}
  UploadPictures(const UploadPictures&) = delete;
  UploadPictures& operator=(const UploadPictures&) = delete;

  // Logs "开始上传", keeps the five input texts with their commas replaced and builds the request
  // with the photo named by the entry record's ImagePath. The first upload of a device stores
  // the photo's file name under "图片名称"; every later one sends that stored name. Nothing when
  // the photo cannot be read: the reason is logged, nothing is stored.
  std::optional<snowy::HttpRequest> first_step(const EntryFormValues& inputs);

  // Logs the reply. An empty reply, and one that does not read as an entry number (a server's
  // error page), is a failure: what came back is logged, then "当前网络错误"; nothing is stored
  // and false returned. Otherwise the reply text is stored under "上传状态" and the kept values
  // go into the entry record. The status is not looked at.
  bool second_step(const snowy::HttpResponse& reply);

  // After a successful second step: the entry number now stored under "上传状态" (the reply
  // text itself when it could not be stored).
  const std::string& number() const { return number_; }
  const EntryFormValues& values() const { return values_; }

 private:
  snowy::Services& services_;
  const snowy::World& world_;
  EntryFormValues values_;
  std::string number_;
};
