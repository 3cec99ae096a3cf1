/*
 * Readies the directory a run writes into: without a request it makes a new temporary one,
 * otherwise it vets the requested one and clears what an earlier run left. Both branches settle
 * path_ and then meet at the marker write, which lets a later run accept the same folder. The
 * temporary_ flag, set in the first branch, makes the destructor delete the tree.
 */
#include "sim/device/output_folder.h"

#include <cstdlib>
#include <filesystem>

#include "platform/services/files.h"

namespace snowy::sim {
namespace fs = std::filesystem;

namespace {
// Marks a folder as an output folder of the simulator, so that a later run may empty its device
// folders; a folder without it is never emptied.
constexpr const char* kMarkerFile = ".snowy-play";
// What a run fills, and empties again before the next run.
constexpr const char* kRunFolders[] = {"data", "cache", "pictures", "assets", "requests"};
}  // namespace

OutputFolder::~OutputFolder() {
  if (temporary_ && !path_.empty()) {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
}

std::string OutputFolder::prepare(const std::string& requested) {
  std::error_code ec;
  if (requested.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "snowy-play-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on pattern holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) return pattern + ": cannot make a temporary folder";
    temporary_ = true;
    path_ = fs::weakly_canonical(pattern, ec).string();
    if (ec) path_ = pattern;
  } else {
    fs::path dir = fs::absolute(requested, ec);
    if (ec) return requested + ": not a usable folder (" + ec.message() + ")";
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
      return requested + ": exists and is not a folder";
    // create_directories also returns false for a folder that already exists, so only ec tells a
    // failure.
    if (!fs::create_directories(dir, ec) && ec)
      return requested + ": cannot create the folder (" + ec.message() + ")";
    fs::path canonical = fs::weakly_canonical(dir, ec);
    path_ = ec ? dir.lexically_normal().string() : canonical.string();
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    bool empty = fs::is_empty(path_, ec);
    if (ec) return requested + ": cannot be read (" + ec.message() + ")";
    // This test must stay ahead of the removal loop, which would otherwise delete a user's own
    // data/ or pictures/.
    if (!empty && !fs::exists(fs::path(path_) / kMarkerFile, ec)) {
      std::string reason =
          requested +
          ": is not empty and was not made by the simulator; give an empty or new folder";
      path_.clear();
      return reason;
    }
    for (const char* sub : kRunFolders) {
      fs::remove_all(fs::path(path_) / sub, ec);
      if (ec) return path_ + "/" + sub + ": cannot be emptied (" + ec.message() + ")";
    }
  }
  if (std::string e = write_text(path_ + "/" + kMarkerFile, "made by the snowy simulator\n");
      !e.empty())
    return e;
  return "";
}

}  // namespace snowy::sim
