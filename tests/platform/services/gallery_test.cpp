/*
 * Checks that a folder-backed gallery writes a picture's bytes under an album folder and tells how
 * the save went. The GallerySave has two outcomes that vary separately: a refused permission shows
 * in `permitted`, while a bad name, an empty picture or a full disk is permitted but carries an
 * error text. Each test also looks at saved(), which gains an entry for the save that succeeded
 * and none for those that failed.
 */
#include "platform/services/gallery.h"

#include <gtest/gtest.h>

#include "platform/services/files.h"
#include "platform/services/memory_file_system.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3};

TEST(FolderGallery, SavesIntoTheAlbumFolderUnderThePicturesFolder) {
  snowy::testing::TempDir pictures;
  snowy::FolderGallery gallery(pictures.path());
  snowy::GallerySave saved = gallery.save_png("SnowyExpress", "SnowyExpress7.png", kPng);
  EXPECT_TRUE(saved.ok()) << saved.error;
  auto bytes = snowy::read_all(pictures / "SnowyExpress/SnowyExpress7.png");
  ASSERT_TRUE(bytes.ok()) << bytes.error;
  EXPECT_EQ(bytes.bytes, kPng);
  ASSERT_EQ(gallery.saved().size(), 1u);
  EXPECT_EQ(gallery.saved()[0].file_name, "SnowyExpress7.png");
}

TEST(FolderGallery, ARefusedPermissionWritesNothingAndSaysSo) {
  snowy::testing::TempDir pictures;
  snowy::FolderGallery gallery(pictures.path());
  gallery.set_permission(false);
  snowy::GallerySave saved = gallery.save_png("SnowyExpress", "a.png", kPng);
  EXPECT_FALSE(saved.permitted);
  EXPECT_FALSE(saved.ok());
  EXPECT_FALSE(snowy::exists(pictures / "SnowyExpress"));
  EXPECT_TRUE(gallery.saved().empty());
}

TEST(FolderGallery, NamesThatLeaveTheirFolderAndEmptyPicturesFail) {
  snowy::testing::TempDir pictures;
  snowy::FolderGallery gallery(pictures.path());
  const struct {
    const char* album;
    const char* file;
    std::vector<uint8_t> png;
  } cases[] = {
      {"..", "a.png", kPng},      {"SnowyExpress", "../a.png", kPng}, {"a/b", "a.png", kPng},
      {"SnowyExpress", "", kPng}, {"SnowyExpress", "a.png", {}},
  };
  for (const auto& c : cases) {
    snowy::GallerySave saved = gallery.save_png(c.album, c.file, c.png);
    EXPECT_TRUE(saved.permitted);
    EXPECT_FALSE(saved.error.empty()) << c.album << " " << c.file;
  }
  EXPECT_TRUE(gallery.saved().empty());
  // This is where "../a.png" in the album SnowyExpress would land, since SnowyExpress/../a.png is
  // a.png in the pictures folder itself.
  EXPECT_FALSE(snowy::exists(pictures / "a.png"));
}

TEST(FolderGallery, AFullDiskIsAPermittedSaveThatFailsWithTheWriteError) {
  snowy::MemoryFileSystem files;
  // One byte less than the picture's 11, so the album folder can still be made but the picture
  // does not fit.
  files.set_capacity(kPng.size() - 1);
  snowy::FolderGallery gallery("/pictures", files);
  snowy::GallerySave saved = gallery.save_png("SnowyExpress", "a.png", kPng);
  EXPECT_TRUE(saved.permitted);
  EXPECT_EQ(saved.error,
            "/pictures/SnowyExpress/a.png: cannot be written (No space left on device)");
  EXPECT_TRUE(files.is_directory("/pictures/SnowyExpress"));
  EXPECT_TRUE(gallery.saved().empty());
}

}  // namespace
