// The scan-and-submit screen on a disk that is full: the device's folders on a tiny tmpfs of the
// test's own (a mount namespace, tests/support/private_namespace.h), filled by a file of its own.
// A photo that cannot be written is no photo; an entry number the server sent is never lost.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/settings_store.h"
#include "submit_fixture.h"
#include "tests/support/private_namespace.h"

namespace {

using submit_test::SubmitScreen;

// A file that takes the disk's free room, and gives some of it back on request.
class Filler {
 public:
  explicit Filler(std::string path) : path_(std::move(path)) {}
  // Appends until the disk is full.
  void fill() {
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::vector<char> block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  void free_bytes(std::uintmax_t bytes) {
    std::uintmax_t size = std::filesystem::file_size(path_);
    std::filesystem::resize_file(path_, size > bytes ? size - bytes : 0);
  }

 private:
  std::string path_;
};

class FullDisk : public SubmitScreen {
 protected:
  void SetUp() override {}  // the device opens inside the namespace, on the tiny disk

  // Runs `body` on a device whose folders lie on a fresh 1 MB tmpfs.
  void on_tiny_disk(const std::function<void(const std::string& disk)>& body) {
    const std::string disk = folder_.path() + "/disk";
    std::filesystem::create_directories(disk);
    snowy::testing::IsolatedRun run =
        snowy::testing::run_isolated(snowy::testing::Namespace::mount, [&]() -> std::string {
          if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
            return std::string("mount: ") + std::strerror(errno);
          open_device(disk);
          if (!HasFailure()) body(disk);
          device_.reset();
          return HasFailure() ? "the checks above failed inside the namespace" : "";
        });
    if (!run.ran) GTEST_SKIP() << "no mount namespace on this machine";
    EXPECT_EQ(run.failure, "");
  }
};

TEST_F(FullDisk, APhotoThatCannotBeWrittenIsNoPhotoAndCanBeTakenAgain) {
  on_tiny_disk([this](const std::string& disk) {
    Filler filler(disk + "/filler");
    open_screen();
    filler.fill();
    sheet(true);
    ASSERT_TRUE(click("拍照"));
    frame(2);
    EXPECT_EQ(record().ImagePath, "");
    EXPECT_TRUE(logged_containing("RenderTextureCamera: the picture was not saved: "));
    EXPECT_TRUE(logged_containing("No space left on device"));
    EXPECT_TRUE(ui("拍照").touchable()) << "the child can take it again";
    EXPECT_FALSE(ui("上传准备_3").visible());
    EXPECT_FALSE(ui("物体控制模块").visible());

    filler.free_bytes(256 << 10);
    take_photo();  // now it is written
    EXPECT_FALSE(ui("拍照").touchable());
    EXPECT_TRUE(ui("上传准备_3").visible());
  });
}

TEST_F(FullDisk, TheEntryNumberIsStoredThroughTheReserveOrKeptUntilItIs) {
  on_tiny_disk([this](const std::string& disk) {
    Filler filler(disk + "/filler");
    const std::string store_file = device_->services().paths.data + "/settings.sqlite";
    ASSERT_TRUE(snowy::exists(store_file + "-reserve"));

    // The disk fills between the photo and the reply: the store gives up its reserve.
    answer_upload("42");
    open_screen();
    take_photo();
    filler.fill();
    submit_entry();
    EXPECT_EQ(settings().get(kUploadStateKey), "42");
    EXPECT_TRUE(logged_containing("the disk is full; the store gave up its reserve"));
    EXPECT_FALSE(logged("作品编号无法保存"));
    EXPECT_EQ(ui("作品编号").text(), "42");

    // No reserve is left: the next number is kept in memory, shown, and written once there is
    // room again.
    answer_upload("43");
    filler.free_bytes(128 << 10);
    ASSERT_TRUE(click("重新提交"));
    frame(2);
    take_photo();
    filler.fill();
    submit_entry();
    EXPECT_TRUE(logged("作品编号无法保存"));
    EXPECT_TRUE(logged_containing("could not be stored; it is kept in memory"));
    EXPECT_EQ(settings().get(kUploadStateKey), "43");
    EXPECT_EQ(ui("作品编号").text(), "43");

    filler.free_bytes(256 << 10);
    device_->wait(2.5);
    EXPECT_TRUE(log().contains(snowy::LogLevel::info, "settings: \"上传状态\" is stored at last"));
    std::string error;
    std::unique_ptr<snowy::SqliteSettingsStore> reread =
        snowy::SqliteSettingsStore::open(store_file, error);
    ASSERT_TRUE(reread) << error;
    EXPECT_EQ(reread->get(kUploadStateKey), "43") << "on the disk, for the next launch";
  });
}

}  // namespace
