#pragma once
// The app's two settings keys, and the housekeeping that the home screen runs when it starts.

namespace snowy {
struct Services;
}

// The entry number that the entry server returned for this device's last upload.
inline constexpr const char* kUploadStateKey = "上传状态";
// The file name, with extension, of the first picture this device uploaded.
inline constexpr const char* kPictureNameKey = "图片名称";

// A key stored with the empty value is damage: it is removed, with the error line
// "遇到程序BUG，将初始化", first "上传状态", then "图片名称". Present values and absent keys stay.
void run_key_housekeeping(snowy::Services& services);
