#pragma once
// The entry upload on the wire: a multipart POST (see MultipartForm) to "/Train/api/upload.php"
// on the entry server, whose reply body is the entry number of the stored entry.

#include <array>
#include <string_view>

namespace snowy::protocol {

inline constexpr std::string_view kUploadPath = "/Train/api/upload.php";

// The parts of an upload, in the order they are sent. "file" holds the photo's bytes; the
// others are text: the entry name, the first picture name of the device, the design concept,
// the contestant's name, the school and the age or level.
inline constexpr std::array<std::string_view, 7> kUploadParts = {
    "name", "image_name", "file", "introduction", "user_name", "school", "age"};

}  // namespace snowy::protocol
