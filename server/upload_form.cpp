/*
 * Turns a raw multipart body into an entry, stopping at the first fault and leaving its reason in
 * `error`. The count of the parts comes first, then the texts, then the picture, since each stage
 * leans on the one before. A refused read may hold a partly filled entry, so `ok()` decides
 * whether it can be used.
 */
#include "server/upload_form.h"

#include "protocol/entry_upload.h"
#include "protocol/multipart_parse.h"
#include "server/picture_check.h"
#include "server/text_rules.h"

namespace snowy::server {
namespace {

// The text of part `name`, checked; "" with `error` set when it is refused.
std::string text_part(const protocol::MultipartParse& form, std::string_view name,
                      std::string& error) {
  // Dereferenced below without a null check, so `name` must be a part that read_upload has already
  // counted.
  const protocol::MultipartPart* part = form.find(name);
  std::optional<std::size_t> length = utf8_length(part->data);
  if (!length) {
    error = "the part " + std::string(name) + " is not valid UTF-8";
  } else if (*length > kMaxTextCharacters) {
    error = "the part " + std::string(name) + " is longer than 200 characters";
  } else {
    // One character replaces one, so the length just checked still holds, though each comma grows
    // from one byte to three.
    return replace_ascii_commas(part->data);
  }
  return "";
}

}  // namespace

UploadRead read_upload(std::string_view content_type, std::string_view body) {
  UploadRead read;
  protocol::MultipartParse form = protocol::parse_multipart(content_type, body);
  if (!form.ok()) {
    read.error = "the form cannot be read: " + form.error;
    return read;
  }
  for (std::string_view name : protocol::kUploadParts) {
    std::size_t count = 0;
    // Adds 0 or 1 per part; parts whose names are not in the list are passed over without an
    // error.
    for (const protocol::MultipartPart& part : form.parts) count += part.name == name;
    if (count != 1) {
      read.error = count == 0 ? "the part " + std::string(name) + " is missing"
                              : "the part " + std::string(name) + " is sent twice";
      return read;
    }
  }

  EntryTexts& texts = read.entry.texts;
  std::string& error = read.error;
  texts.name = text_part(form, "name", error);
  if (error.empty()) texts.image_name = text_part(form, "image_name", error);
  if (error.empty()) texts.introduction = text_part(form, "introduction", error);
  if (error.empty()) texts.user_name = text_part(form, "user_name", error);
  if (error.empty()) texts.school = text_part(form, "school", error);
  if (error.empty()) texts.age = text_part(form, "age", error);
  if (!error.empty()) return read;
  // The explicit length 3 keeps the NUL in the set; without it the view would end there and only
  // the two slashes would be looked for.
  if (texts.image_name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    error = "the picture name holds a path separator";
    return read;
  }

  // A reference into the result, so the bytes are moved into place, then checked and hashed there
  // without a copy.
  std::string& picture = read.entry.picture;
  for (protocol::MultipartPart& part : form.parts)
    if (part.name == "file") picture = std::move(part.data);
  PictureCheck check = check_picture(picture);
  if (!check.ok()) {
    error = check.error;
    return read;
  }
  read.entry.picture_type = check.content_type;
  read.entry.picture_hash = content_hash(picture);
  return read;
}

}  // namespace snowy::server
