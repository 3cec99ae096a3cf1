/*
 * Checks that read_file_url returns the whole content of a local file, and an error without bytes
 * for everything else it is given here.
 */
#include "platform/services/file_request.h"

#include <gtest/gtest.h>

#include "platform/services/files.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FileRequest, ReadsWholeFilesNamedByAbsoluteFileUrlsOnly) {
  snowy::testing::TempDir folder;
  ASSERT_EQ(snowy::write_text(folder / "a.dat", "bytes"), "");
  const snowy::FileReply ok = snowy::read_file_url("file://" + (folder / "a.dat"));
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(std::string(ok.bytes.begin(), ok.bytes.end()), "bytes");
  // In turn: another scheme, a relative path, no path, a file that does not exist, and a folder,
  // which exists but has no bytes to read.
  const std::vector<std::string> refused = {"https://example.test/a.dat", "file://a.dat", "file://",
                                            "file://" + (folder / "missing.dat"),
                                            "file://" + folder.path()};
  for (const std::string& url : refused) {
    const snowy::FileReply failed = snowy::read_file_url(url);
    EXPECT_FALSE(failed.ok()) << url;
    EXPECT_TRUE(failed.bytes.empty()) << url;
  }
}

}  // namespace
