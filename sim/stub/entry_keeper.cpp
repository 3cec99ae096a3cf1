#include "sim/stub/entry_keeper.h"

#include <algorithm>

#include "protocol/entry_lookup.h"
#include "protocol/entry_upload.h"
#include "protocol/multipart_parse.h"

namespace snowy::sim {
namespace {

constexpr std::string_view kPicturesFolder = "/kept-pictures/";

std::string part_text(const protocol::MultipartParse& form, std::string_view name) {
  const protocol::MultipartPart* part = form.find(name);
  return part ? part->data : std::string();
}

// A text as one field of a comma-separated reply: its commas (and line ends) would split it, so
// they become the full-width comma and spaces.
std::string as_reply_field(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == ',')
      out += "\xEF\xBC\x8C";  // U+FF0C
    else if (c == '\r' || c == '\n')
      out += ' ';
    else
      out += c;
  }
  return out;
}

StubAnswer text_answer(int status, std::string body) {
  StubAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

}  // namespace

std::optional<StubAnswer> EntryKeeper::answer(const StubRequest& request) {
  const std::string& target = request.target;
  if (request.method == "POST" && target == protocol::kUploadPath) return keep_upload(request);
  if (request.method != "GET") return std::nullopt;
  std::lock_guard lock(mutex_);
  if (target.starts_with(protocol::kLookupPath)) {
    auto kept = entries_.find(target.substr(protocol::kLookupPath.size()));
    if (kept == entries_.end()) return std::nullopt;
    const KeptEntry& e = kept->second;
    return text_answer(200, as_reply_field(e.name) + "," + as_reply_field(e.introduction) + "," +
                                as_reply_field(e.contestant) + "," + as_reply_field(e.school) +
                                "," + server_ + picture_path(kept->first) + "," + kept->first);
  }
  if (target.starts_with(kPicturesFolder)) {
    for (const auto& [number, e] : entries_) {
      if (target != picture_path(number)) continue;
      StubAnswer a;
      a.content_type = e.picture_type.empty() ? "image/png" : e.picture_type;
      a.body = e.picture;
      return a;
    }
  }
  return std::nullopt;
}

std::optional<StubAnswer> EntryKeeper::keep_upload(const StubRequest& request) {
  protocol::MultipartParse form =
      protocol::parse_multipart(request.header("Content-Type"), request.body);
  // An upload the server cannot read gets an empty reply: the app reports that as a failure.
  if (!form.ok() || !form.find("file")) return text_answer(400, "");
  KeptEntry e;
  e.name = part_text(form, "name");
  e.introduction = part_text(form, "introduction");
  e.contestant = part_text(form, "user_name");
  e.school = part_text(form, "school");
  e.picture = form.find("file")->data;
  e.picture_type = form.find("file")->content_type;
  std::lock_guard lock(mutex_);
  std::string number = std::to_string(++last_number_);
  entries_[number] = std::move(e);
  return text_answer(200, number);
}

std::string EntryKeeper::picture_path(const std::string& number) const {
  return std::string(kPicturesFolder) + number + ".png";
}

std::size_t EntryKeeper::kept_count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace snowy::sim
