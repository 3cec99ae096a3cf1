#pragma once
// The captured photos in the temporary-cache folder. Each photo is a new file, and only the
// latest one is ever uploaded, so the folder is cleared of earlier ones when the scan-and-submit
// screen starts, along with what killed writes left behind.

#include <string>

namespace snowy {
class Log;
}

// True for a photo's file name: 32 lower-case hexadecimal digits and ".png".
bool is_photo_file_name(const std::string& name);

// Removes from `cache` every photo but `keep` (a full path, "" for none) and every temporary file
// of a write whose process no longer runs. Other files stay. Logs at info level what it removed.
void clean_photo_cache(const std::string& cache, const std::string& keep, snowy::Log& log);
