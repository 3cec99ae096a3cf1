#include "app/scan_submit/upload_pictures.h"

#include <optional>

#include "app/scan_submit/photo_file.h"
#include "app/state/entry_number_format.h"
#include "app/state/game_manager.h"
#include "app/state/request_limits.h"
#include "app/state/settings_keys.h"
#include "platform/services/files.h"
#include "platform/services/log.h"
#include "platform/services/random.h"
#include "platform/services/services.h"
#include "protocol/entry_upload.h"
#include "protocol/multipart_form.h"

namespace {

constexpr std::string_view kFullWidthComma = "，";  // U+FF0C
// Room for the framing of the seven parts (about 150 bytes each) beside their contents.
constexpr std::size_t kFramingAllowance = 2048;
// How much of a reply that is not an entry number the log shows.
constexpr std::size_t kLoggedReplyBytes = 80;

}  // namespace

std::string replace_ascii_commas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ',')
      out += kFullWidthComma;
    else
      out += c;
  }
  return out;
}

std::string_view bounded_form_value(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (characters++ == kMaxFormValueCharacters) return text.substr(0, i);
  }
  return text;
}

std::string upload_boundary(snowy::Random& random) {
  return snowy::protocol::make_multipart_boundary(
      [&random](std::size_t count) { return random.range(0, static_cast<int>(count)); });
}

UploadRequest build_upload_request(const std::string& server_base_url,
                                   const EntryFormValues& values, std::string_view image_name,
                                   const std::string& photo_path, std::string boundary,
                                   const std::string& photo_folder) {
  UploadRequest result;
  PhotoFile photo(photo_path, photo_folder);
  if (!photo.ok()) {
    result.error = photo.error();
    return result;
  }
  if (photo.size() > kMaxPhotoBytes) {
    result.error =
        photo_path + ": the photo is larger than " + std::to_string(kMaxPhotoBytes >> 20) + " MB";
    return result;
  }

  snowy::protocol::MultipartForm form(std::move(boundary));
  // One buffer for the whole body, so appending never moves the photo's bytes.
  form.reserve(photo.size() + values.作品名称.size() + values.设计概念.size() +
               values.参赛者姓名.size() + values.就读学校.size() + values.年龄.size() +
               image_name.size() + kFramingAllowance);
  form.add_text("name", values.作品名称);
  form.add_text("image_name", image_name);
  if (std::string e = photo.read_into(form.add_file_room("file", photo.size(), photo.head()));
      !e.empty()) {
    result.error = photo_path + ": " + e;
    return result;
  }
  form.add_text("introduction", values.设计概念);
  form.add_text("user_name", values.参赛者姓名);
  form.add_text("school", values.就读学校);
  form.add_text("age", values.年龄);

  result.request.method = "POST";
  result.request.url = server_base_url + std::string(snowy::protocol::kUploadPath);
  result.request.content_type = form.content_type();
  result.request.body = form.take_body();
  result.request.limits = upload_limits();
  return result;
}

bool reads_as_entry_number(std::string_view text) {
  return text.size() <= kMaxEntryNumberBytes && format_entry_number(text).has_value();
}

// --- The two steps ------------------------------------------------------------------------------

std::optional<snowy::HttpRequest> UploadPictures::first_step(const EntryFormValues& inputs) {
  snowy::Services& s = services_;
  s.log->error("开始上传");
  游戏管理器* entry = 游戏管理器::游戏数据管理器(world_);
  std::string photo_path = entry ? entry->ImagePath : std::string();
  std::string file_name = snowy::file_name_of(photo_path);
  auto value = [&s](const std::string& typed) {
    std::string_view bounded = bounded_form_value(typed);
    if (bounded.size() < typed.size())
      s.log->error("UploadPictures: a form value of " + std::to_string(typed.size()) +
                   " bytes is sent cut to its first " + std::to_string(kMaxFormValueCharacters) +
                   " characters");
    return replace_ascii_commas(bounded);
  };
  values_.作品名称 = value(inputs.作品名称);
  values_.设计概念 = value(inputs.设计概念);
  values_.参赛者姓名 = value(inputs.参赛者姓名);
  values_.就读学校 = value(inputs.就读学校);
  values_.年龄 = value(inputs.年龄);

  // The first upload of a device names its picture; every later one sends that first name.
  std::optional<std::string> stored_name = s.settings->get(kPictureNameKey);
  std::string image_name = stored_name ? *stored_name : file_name;
  // A stored name that cannot be read is kept as it is, not taken for a missing one.
  bool name_is_stored = stored_name || s.settings->has(kPictureNameKey);

  // The whole body is built (the photo read) before anything is logged or stored, so that a
  // photo that cannot be read stops the upload with nothing stored and nothing sent.
  // The photo is one the capture wrote into the cache folder: a link that leads elsewhere (to a
  // private file, a FIFO, a device) is not followed.
  UploadRequest upload =
      build_upload_request(s.config.server_base_url, values_, image_name, photo_path,
                           upload_boundary(*s.random), s.paths.cache);
  if (!upload.ok()) {
    s.log->error("照片无法读取，没有上传：" + upload.error);
    return std::nullopt;
  }

  s.log->error(values_.年龄);
  if (!name_is_stored && !s.settings->set(kPictureNameKey, file_name))
    s.log->error("图片名称无法保存");
  s.log->error("图片名称：" + image_name);
  return std::move(upload.request);
}

bool UploadPictures::second_step(const snowy::HttpResponse& reply) {
  snowy::Services& s = services_;
  std::string number = reply.text();
  // What came back is logged as received when it is an entry number, else cut short: a server's
  // error page may be long.
  const bool is_number = reads_as_entry_number(number);
  std::string_view shown = is_number ? number : snowy::cut_at_character(number, kLoggedReplyBytes);
  s.log->error("返回结果：" + std::string(shown) + (shown.size() < number.size() ? "…" : ""));
  if (number.empty()) {
    if (!reply.error.empty()) s.log->error("UploadPictures: no reply (" + reply.error + ")");
    s.log->error("当前网络错误");
    return false;
  }
  if (!is_number) {
    // A server that fails often answers with a page of its own (a 503 text, an HTML error page):
    // taken for the entry number, it would mark the entry as submitted and the entry would never
    // be sent again.
    s.log->error("UploadPictures: the reply is not an entry number (status " +
                 std::to_string(reply.status) + ", " + std::to_string(reply.body.size()) +
                 " bytes: " + snowy::quote_for_log(number, kLoggedReplyBytes) +
                 "); the entry was not stored");
    s.log->error("当前网络错误");
    return false;
  }
  bool stored = s.settings->set(kUploadStateKey, number);
  if (!stored) s.log->error("作品编号无法保存");
  number_ = stored ? s.settings->get(kUploadStateKey).value_or(number) : number;
  if (游戏管理器* entry = 游戏管理器::游戏数据管理器(world_)) {
    entry->作品名称 = values_.作品名称;
    entry->设计概念 = values_.设计概念;
    entry->参赛者姓名 = values_.参赛者姓名;
    entry->就读学校 = values_.就读学校;
    entry->年龄 = values_.年龄;
  }
  return true;
}
