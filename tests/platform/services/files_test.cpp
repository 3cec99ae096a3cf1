/*
 * Exercises the file helpers on real temporary folders, and the functions that work out where the
 * app keeps its data, cache, pictures and assets. The write tests compare the content read back
 * and also the names left in the folder, since a write goes through a temporary file that is
 * renamed over the target. The read tests cover what must be refused: absent paths, folders, FIFOs
 * and files outside a given folder. The path tests change environment variables of the whole
 * process, so they go through ScopedEnv, which restores them. Failures are reported as strings or
 * results, not as exceptions.
 */
#include "platform/services/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/services/paths.h"
#include "tests/support/fifo_watch.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

using testing::TempDir;

// Directory iteration has no fixed order, so the names are sorted to make them comparable. Hidden
// and temporary files are included, which is how a leftover shows up.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Files, WriteAllReplacesTheFileAndLeavesNoTemporaryBehind) {
  TempDir dir;
  const std::string path = dir / "capture.png";
  // The bytes run through all 256 values, zeros included, so content cut at a zero byte would not
  // compare equal. The second content is the first one reversed: its length is the same, so only
  // the bytes can tell whether the file was replaced.
  std::vector<uint8_t> first(300000);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i * 31);
  first[10] = 0;
  ASSERT_EQ(write_all(path, first), "");
  EXPECT_EQ(read_all(path).bytes, first);
  // Left to the system's cache, the file is replaced the same way.
  std::vector<uint8_t> second(first.rbegin(), first.rend());
  ASSERT_EQ(write_all(path, second, Durability::cached), "");
  EXPECT_EQ(read_all(path).bytes, second);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"capture.png"});

  // Five bytes replace 300000, so a tail of the old content would show here.
  ASSERT_EQ(write_text(path, "short"), "");
  EXPECT_EQ(read_text(path).text, "short");
  ASSERT_EQ(write_text(path, ""), "");
  // An empty file is a successful read with no bytes; callers must use ok() to tell it from a
  // failure.
  ReadResult empty = read_all(path);
  EXPECT_TRUE(empty.ok());
  EXPECT_TRUE(empty.bytes.empty());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"capture.png"});
}

TEST(Files, AFailedWriteKeepsWhatWasThereAndCleansUp) {
  TempDir dir;
  // The target is a folder: the rename fails after the bytes were written and synced.
  ASSERT_TRUE(create_directories(dir / "taken/inner"));
  std::string error = write_text(dir / "taken", "new");
  // The message has to name the target the caller asked for, not just the temporary file.
  EXPECT_NE(error.find(dir / "taken"), std::string::npos) << error;
  EXPECT_TRUE(is_directory(dir / "taken/inner"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});

  const std::vector<uint8_t> bytes{1, 2, 3};
  error = write_all(dir / "taken", bytes, Durability::cached);
  EXPECT_NE(error.find(dir / "taken"), std::string::npos) << error;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});

  // The folder of the target does not exist.
  error = write_text(dir / "missing/file.txt", "x");
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
  // A write does not create the missing parent folder; that is left to create_directories.
  EXPECT_FALSE(exists(dir / "missing"));
}

TEST(Files, ReadingWhatCannotBeReadIsAnErrorWithNoBytes) {
  TempDir dir;
  // One path does not exist and the other is a folder. The reason after the common beginning
  // differs between them, so only the beginning is compared.
  for (const std::string& path : {dir / "absent", dir.path()}) {
    ReadResult r = read_all(path);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.error.rfind(path + ": cannot be read", 0), 0u) << r.error;
    EXPECT_FALSE(read_text(path).ok());
  }
}

// A FIFO (or a link to one) is refused at once, not waited on until something writes to it.
TEST(Files, ReadingAFifoNeitherBlocksNorReadsIt) {
  TempDir dir;
  const std::string fifo = dir / "photo.png";
  ASSERT_TRUE(testing::make_fifo(fifo));
  std::filesystem::create_symlink(fifo, dir / "link.png");
  for (const std::string& path : {fifo, dir / "link.png"}) {
    ReadResult r;
    // The read runs inside the watcher, which reports whether it got stuck on the FIFO. The link
    // is tried against the same FIFO, because the check has to apply to what the link leads to.
    EXPECT_FALSE(testing::blocks_on_fifo(fifo, [&] { r = read_all(path); })) << path;
    EXPECT_EQ(r.error, path + ": cannot be read (not a regular file)");
    EXPECT_TRUE(r.bytes.empty());
    OpenedFile opened;
    EXPECT_FALSE(testing::blocks_on_fifo(fifo, [&] { opened = open_regular_file(path); }));
    // A refused file leaves no descriptor open, shown by -1.
    EXPECT_EQ(opened.fd(), -1);
  }
}

// Inside a folder, links are followed only as far as the folder reaches.
TEST(Files, AFileOpenedWithinAFolderMustLieInsideItOnceLinksAreResolved) {
  TempDir dir;
  namespace fs = std::filesystem;
  ASSERT_TRUE(create_directories(dir / "cache/inner"));
  ASSERT_TRUE(create_directories(dir / "private"));
  ASSERT_EQ(write_text(dir / "cache/inner/photo.png", "photo"), "");
  ASSERT_EQ(write_text(dir / "private/secret.txt", "secret"), "");
  fs::create_symlink(dir / "cache/inner/photo.png", dir / "cache/near.png");
  // A relative link target is resolved from the folder that holds the link, so this one leads from
  // cache up and into private.
  fs::create_symlink("../private/secret.txt", dir / "cache/far.png");
  fs::create_symlink(dir / "private", dir / "cache/door");
  fs::create_symlink(dir / "cache", dir / "cache-link");

  const std::string cache = dir / "cache";
  for (const std::string& inside :
       {cache + "/inner/photo.png", cache + "/near.png", dir / "cache-link/near.png"}) {
    // The second path is a link that stays inside, and the third reaches the folder itself through
    // a link. The size of 5 is that of "photo", the file at the end of the links.
    OpenedFile file = open_regular_file(inside, cache);
    EXPECT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file.size(), 5u);
    // The folder is resolved as well as the file; comparing the paths as written would refuse a
    // file named through cache when the folder is given as cache-link.
    EXPECT_TRUE(open_regular_file(inside, dir / "cache-link").ok()) << inside;
  }
  for (const std::string& outside :
       {cache + "/far.png", cache + "/door/secret.txt", cache + "/../private/secret.txt",
        dir / "private/secret.txt"}) {
    // The four paths leave the folder by a linked file, a linked folder, a ".." step and a plain
    // path elsewhere. The first three begin with the folder's own name, so comparing the beginning
    // of the text would let them through.
    OpenedFile file = open_regular_file(outside, cache);
    EXPECT_EQ(file.error(), outside + ": cannot be read (it lies outside " + cache + ")");
    EXPECT_EQ(file.fd(), -1);
    // The same file opens when no folder is given, so the refusal above comes from the folder rule
    // and not from the file.
    EXPECT_TRUE(open_regular_file(outside).ok()) << "no folder given: " << outside;
  }
  // A folder that cannot be resolved holds nothing, so the open fails although the file exists.
  EXPECT_FALSE(open_regular_file(cache + "/near.png", dir / "missing").ok());
}

TEST(Files, CreateDirectoriesMakesParentsAndFailsOverAFile) {
  TempDir dir;
  EXPECT_TRUE(create_directories(dir / "a/b/c"));
  EXPECT_TRUE(create_directories(dir / "a/b/c")) << "an existing folder is fine";
  EXPECT_TRUE(is_directory(dir / "a/b"));
  ASSERT_EQ(write_text(dir / "plain", "x"), "");
  // A file in the way makes the call fail, both as the last component and as a parent, and the
  // file stays.
  EXPECT_FALSE(create_directories(dir / "plain"));
  EXPECT_FALSE(create_directories(dir / "plain/sub"));
  EXPECT_TRUE(exists(dir / "plain"));
  EXPECT_FALSE(is_directory(dir / "plain"));
  EXPECT_FALSE(exists(dir / "nothing"));
}

// A path ending in a slash has an empty name, not the name of its last folder. Names outside ASCII
// come back whole.
TEST(Files, FileNameOfIsTheLastComponentWithItsExtension) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/cache/0123456789abcdef0123456789abcdef.png", "0123456789abcdef0123456789abcdef.png"},
      {"pic.png", "pic.png"},
      {"a/b.tar.gz", "b.tar.gz"},
      {"/data/", ""},
      {"", ""},
      {"/照片/作品.png", "作品.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_of(c.path), c.name) << c.path;
}

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    // Only the first call for a name saves the old value. XDG_DATA_HOME is set twice in one test,
    // and saving again would store the test's own value as the one to restore.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      // The text is copied because setenv may invalidate the pointer from getenv. An empty
      // optional means the variable was not set, which differs from being set to an empty string.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Runs also when a failed ASSERT leaves the test early, so later tests do not see the changed
  // variables.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(DevicePaths, XdgFoldersFollowTheEnvironmentWithHomeFallbacks) {
  TempDir home;
  // Declared after home, so the variables are put back before the folder that HOME names is
  // destroyed.
  ScopedEnv env;
  env.set("HOME", home.path().c_str());
  env.set("XDG_DATA_HOME", nullptr);
  // A relative path is ignored here, so the cache falls back to ".cache" under HOME.
  env.set("XDG_CACHE_HOME", "relative/ignored");
  env.set("XDG_CONFIG_HOME", nullptr);
  env.set("XDG_PICTURES_DIR", nullptr);

  DevicePaths p = xdg_device_paths("snowy", "/usr/share/snowy/assets/");
  EXPECT_EQ(p.data, home / ".local/share/snowy");
  EXPECT_EQ(p.cache, home / ".cache/snowy");
  EXPECT_EQ(p.pictures, home / "Pictures");
  EXPECT_EQ(p.streaming_assets, "/usr/share/snowy/assets");

  // With no XDG_PICTURES_DIR in the environment, the pictures folder is read from user-dirs.dirs,
  // where $HOME is replaced by the home folder.
  ASSERT_TRUE(create_directories(home / ".config"));
  ASSERT_EQ(write_text(home / ".config/user-dirs.dirs",
                       "# written by the desktop\nXDG_PICTURES_DIR=\"$HOME/图片\"\n"),
            "");
  env.set("XDG_DATA_HOME", "/xdg/data/");
  env.set("XDG_CACHE_HOME", "/xdg/cache");
  p = xdg_device_paths("snowy", "assets");
  EXPECT_EQ(p.data, "/xdg/data/snowy");
  EXPECT_EQ(p.cache, "/xdg/cache/snowy");
  EXPECT_EQ(p.pictures, home / "图片");

  // The environment variable wins over the entry in user-dirs.dirs, which is still there.
  env.set("XDG_PICTURES_DIR", "/media/photos");
  EXPECT_EQ(xdg_device_paths("snowy", "assets").pictures, "/media/photos");
}

TEST(DevicePaths, UnderARootEveryFolderHasItsOwnPlace) {
  DevicePaths p = device_paths_under("/tmp/device/");
  EXPECT_EQ(p.data, "/tmp/device/data");
  EXPECT_EQ(p.cache, "/tmp/device/cache");
  EXPECT_EQ(p.pictures, "/tmp/device/pictures");
  EXPECT_EQ(p.streaming_assets, "/tmp/device/assets");
}

// A copy killed mid-write leaves NAME.tmp.PID.N behind: removed once its process is gone, kept
// while it runs (this process, a live child), other files untouched.
TEST(Files, OrphanTemporariesOfDeadWritersAreRemoved) {
  testing::TempDir dir;
  // The child leaves through _exit, so it runs none of the exit handlers it shares with the test
  // program. It must then be waited for: until that happens, an ended process keeps its id and
  // would still seem to exist.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);  // a process id that no longer runs
  // Besides the live writer's file, the names to keep are near misses: no process id, letters in
  // its place, or no number after it.
  const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
  for (const std::string& name : std::vector<std::string>{
           "KolorKid.dat.tmp." + dead + ".0", "a.png.tmp." + dead + ".12",
           "b.png.tmp." + alive + ".0", "keep.tmp", "c.tmp.x.1", "d.tmp." + dead, "KolorKid.dat"})
    ASSERT_EQ(write_text(dir / name, "x"), "") << name;
  std::vector<std::string> removed = remove_orphan_temporaries(dir.path());
  // The order of removal is not part of the contract, so both sides are compared in sorted order;
  // the capital K sorts before the small a.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{dir / ("KolorKid.dat.tmp." + dead + ".0"),
                                               dir / ("a.png.tmp." + dead + ".12")}));
  for (const std::string& name : std::vector<std::string>{
           "b.png.tmp." + alive + ".0", "keep.tmp", "c.tmp.x.1", "d.tmp." + dead, "KolorKid.dat"})
    EXPECT_TRUE(exists(dir / name)) << name;
  // A missing folder gives an empty list, so it need not be created first.
  EXPECT_TRUE(remove_orphan_temporaries(dir / "missing").empty());
}

}  // namespace
}  // namespace snowy
