/*
 * Clears a cache folder of photos, told from other files by the exact shape of their names, and of
 * temporaries left by ended writes. The one photo the caller still needs survives, and a folder
 * that cannot be opened gives the photo loop nothing to do.
 */
#include "app/scan_submit/photo_cache.h"

#include <filesystem>
#include <system_error>

#include "platform/services/files.h"
#include "platform/services/log.h"

bool is_photo_file_name(const std::string& name) {
  constexpr std::size_t kDigits = 32;
  if (name.size() != kDigits + 4 || !name.ends_with(".png")) return false;
  for (std::size_t i = 0; i < kDigits; ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void clean_photo_cache(const std::string& cache, const std::string& keep, snowy::Log& log) {
  namespace fs = std::filesystem;
  std::size_t photos = 0;
  std::error_code ec;
  // Both paths are compared in canonical form, so a relative or linked spelling of the same file
  // still protects it.
  const fs::path kept = keep.empty() ? fs::path() : fs::weakly_canonical(keep, ec);
  for (const auto& entry : fs::directory_iterator(cache, ec)) {
    std::error_code entry_ec;
    if (!is_photo_file_name(entry.path().filename().string()) || !entry.is_regular_file(entry_ec))
      continue;
    if (!kept.empty() && fs::weakly_canonical(entry.path(), entry_ec) == kept) continue;
    // A file that cannot be removed is not counted, and the loop goes on.
    if (fs::remove(entry.path(), entry_ec)) ++photos;
  }
  const std::size_t unfinished = snowy::remove_orphan_temporaries(cache).size();
  if (photos + unfinished > 0)
    log.info("PhotoCache: removed " + std::to_string(photos) + " earlier photos and " +
             std::to_string(unfinished) + " unfinished files from " + cache);
}
