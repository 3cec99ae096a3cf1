// The disk and the in-memory file system keep one contract, so that a test on the one tells what
// the app does on the other; and the in-memory one fails as a full or changing disk does.

#include "platform/services/file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/services/memory_file_system.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

// The span points into the text without copying it, so the text must outlive the call that uses
// the span.
std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
// The error is not looked at, so a test that expects a failed read has to check it separately.
std::string text_of(const ReadResult& read) { return {read.bytes.begin(), read.bytes.end()}; }

// Runs a check on both implementations, each on a fresh root folder.
class EveryFileSystem : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the implementation: true is the disk in a temporary folder, false is
  // memory. The memory root has to be created first, because a write into a folder that does not
  // exist fails.
  EveryFileSystem() {
    if (GetParam()) {
      files_ = std::make_unique<DiskFileSystem>();
      root_ = dir_.path();
    } else {
      files_ = std::make_unique<MemoryFileSystem>();
      root_ = "/root";
      files_->create_directories(root_);
    }
  }
  FileSystem& files() { return *files_; }
  std::string at(const std::string& name) const { return root_ + "/" + name; }

 private:
  // Declared before files_, so it is destroyed after it and the folder outlasts the file system
  // that works in it.
  testing::TempDir dir_;
  std::unique_ptr<FileSystem> files_;
  std::string root_;
};

TEST_P(EveryFileSystem, WritesReplaceReadsFindAndFailuresNameThePathAndTheReason) {
  EXPECT_FALSE(files().exists(at("a.txt")));
  EXPECT_EQ(files().read_all(at("a.txt")).error,
            at("a.txt") + ": cannot be read (No such file or directory)");
  ASSERT_EQ(files().write_all(at("a.txt"), bytes_of("one")), "");
  ASSERT_EQ(files().write_all(at("a.txt"), bytes_of("two"), Durability::cached), "");
  EXPECT_TRUE(files().exists(at("a.txt")));
  EXPECT_FALSE(files().is_directory(at("a.txt")));
  EXPECT_EQ(text_of(files().read_all(at("a.txt"))), "two");

  EXPECT_EQ(files().write_all(at("none/b.txt"), bytes_of("x")),
            at("none/b.txt") + ": cannot be written (No such file or directory)");
  // A path ending in a slash names no file, so there is nothing to write to.
  EXPECT_NE(files().write_all(at("dir/"), bytes_of("x")), "");
  EXPECT_FALSE(files().create_directories(at("a.txt/below"))) << "a file is in the way";
  ASSERT_TRUE(files().create_directories(at("x/y/z")));
  EXPECT_TRUE(files().is_directory(at("x/y")));
  EXPECT_EQ(files().read_all(at("x")).error, at("x") + ": cannot be read (Is a directory)");
  EXPECT_EQ(files().write_all(at("x/y/z/c.png"), bytes_of("png")), "");
  EXPECT_EQ(text_of(files().read_all(at("x/y/z/c.png"))), "png");
  // Entries come back as full paths and from one level only: listing "x" gives "x/y" but not
  // "x/y/z". A file or an absent path gives an empty list instead of an error.
  EXPECT_EQ(files().list(at("x/y/z")), std::vector<std::string>{at("x/y/z/c.png")});
  EXPECT_EQ(files().list(at("x")), std::vector<std::string>{at("x/y")});
  EXPECT_TRUE(files().list(at("a.txt")).empty());
  EXPECT_TRUE(files().list(at("absent")).empty());
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, EveryFileSystem, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

TEST(MemoryFileSystem, AFullDiskRefusesTheWriteAndKeepsTheOldFile) {
  MemoryFileSystem files;
  files.create_directories("/d");
  // With room for 10 bytes, "/d/a" takes 6, so the 5 bytes of "/d/b" would make 11 and are
  // refused, leaving no file behind. Replacing "/d/a" with 10 bytes fits exactly, and 11 bytes
  // fail with the old content still in place.
  files.set_capacity(10);
  ASSERT_EQ(files.write_all("/d/a", bytes_of("123456")), "");
  EXPECT_EQ(files.write_all("/d/b", bytes_of("12345")),
            "/d/b: cannot be written (No space left on device)");
  EXPECT_FALSE(files.exists("/d/b"));
  // Replacing a file frees its old bytes first.
  ASSERT_EQ(files.write_all("/d/a", bytes_of("1234567890")), "");
  EXPECT_NE(files.write_all("/d/a", bytes_of("12345678901")), "");
  EXPECT_EQ(text_of(files.read_all("/d/a")), "1234567890");
  EXPECT_EQ(files.used(), 10u);
}

TEST(MemoryFileSystem, AVanishingFileIsListedUntilItsReadFindsItGone) {
  MemoryFileSystem files;
  // add_file places the file without counting as a write: at the end writes() holds one entry,
  // from the later write_all.
  files.add_file("/d/a", "bytes");
  files.vanish_on_read("/d/a");
  EXPECT_TRUE(files.exists("/d/a"));
  EXPECT_EQ(files.read_all("/d/a").error, "/d/a: cannot be read (No such file or directory)");
  // The failed read is what removes the file, so exists changes its answer between the two checks.
  EXPECT_FALSE(files.exists("/d/a"));
  // Written again, it stays.
  ASSERT_EQ(files.write_all("/d/a", bytes_of("new")), "");
  EXPECT_EQ(text_of(files.read_all("/d/a")), "new");
  EXPECT_EQ(files.writes(), std::vector<std::string>{"/d/a"});
}

}  // namespace
}  // namespace snowy
