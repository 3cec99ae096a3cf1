// The dataset copy from the streaming assets into the persistent-data folder, file by file
// through the engine's file request, stopping at the first file that cannot be read.

#include "app/first_screens/obb_extractor.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>

#include "platform/ar/device_dataset.h"
#include "platform/core/world.h"
#include "platform/services/files.h"
#include "platform/services/memory_file_system.h"
#include "platform/services/paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_test.h"

namespace {

namespace fs = std::filesystem;
// The folder constant is joined with no separator on either side, here and below, so it must bring
// its own leading and trailing slash.
const std::string kDatasets = std::string(SNOWY_SOURCE_DIR "/assets") + snowy::ar::kDatasetFolder;

// Runs the extractor on real files in a temporary folder. The asset folder starts empty, so each
// test decides with ship() which datasets the device has.
class ObbExtractorTest : public snowy::testing::WorldTest {
 protected:
  ObbExtractorTest() {
    services().paths = snowy::device_paths_under(root_.path());
    assets_ = services().paths.streaming_assets + snowy::ar::kDatasetFolder;
    fs::create_directories(assets_);
  }
  // Ends the world in the destructor's body, because root_ is destroyed right after it and the
  // extractor must not outlive the folder it works in.
  ~ObbExtractorTest() override { end_world(); }

  void ship(const std::string& name) { fs::copy_file(kDatasets + name, assets_ + name); }
  std::string copied(const std::string& name) {
    return services().paths.data + snowy::ar::kDatasetFolder + name;
  }
  // Each call adds a new extractor object to the same world, so a second call is a second run over
  // the first one's results. Reads finish a frame or more after they are asked for, and 12 frames
  // leave room for four files.
  ObbExtractor& run_to_end() {
    auto& extractor = world().create("ObbExtractor").add<ObbExtractor>();
    frame(12);
    return extractor;
  }
  // Lists all names in the target folder, finished copies included, so a clean run gives exactly
  // the four dataset names. The iterator throws if the folder does not exist.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(services().paths.data + snowy::ar::kDatasetFolder))
      names.push_back(e.path().filename().string());
    return names;
  }

  std::string assets_;

 private:
  snowy::testing::TempDir root_;
};

TEST_F(ObbExtractorTest, CopiesEveryFileByteForByteAndAgainOnTheNextRun) {
  for (const std::string& name : ObbExtractor::dataset_files()) ship(name);
  EXPECT_FALSE(ObbExtractor::datasets_in_place(services()));
  ObbExtractor& first = run_to_end();
  // The field stays 0 when all reads succeed and is 1 after a failed one, as the tests with a
  // missing or vanishing source show.
  EXPECT_EQ(first.i, 0);
  for (const std::string& name : ObbExtractor::dataset_files()) {
    EXPECT_EQ(snowy::read_all(copied(name)).bytes, snowy::read_all(assets_ + name).bytes) << name;
    EXPECT_EQ(log().count(snowy::LogLevel::info, "WWW: " + assets_ + name), 1u);
  }
  EXPECT_TRUE(ObbExtractor::datasets_in_place(services()));

  // The second run reads and writes all four again: a changed file in the persistent folder is
  // replaced.
  ASSERT_EQ(snowy::write_text(copied("KolorKid.xml"), "stale"), "");
  run_to_end();
  EXPECT_EQ(snowy::read_all(copied("KolorKid.xml")).bytes,
            snowy::read_all(assets_ + "KolorKid.xml").bytes);
  // The log is not cleared between the runs, so one request in each run adds up to 2.
  EXPECT_EQ(log().count(snowy::LogLevel::info, "WWW: " + assets_ + "KolorKid.xml"), 2u);
  EXPECT_EQ(leftovers().size(), 4u) << "no temporary file is left beside the copies";
}

TEST_F(ObbExtractorTest, AMissingSecondFileStopsTheCopyWithOneFailedRead) {
  for (const std::string& name : ObbExtractor::dataset_files())
    if (name != "KolorKid.xml") ship(name);
  ObbExtractor& extractor = run_to_end();
  // The copy goes in the order of dataset_files(): KolorKid.dat is done, KolorKid.xml fails, and
  // the two files after it are not tried although they were shipped.
  EXPECT_EQ(extractor.i, 1);
  EXPECT_TRUE(snowy::exists(copied("KolorKid.dat")));
  for (const char* name : {"KolorKid.xml", "SnowyCamSamples.dat", "SnowyCamSamples.xml"})
    EXPECT_FALSE(snowy::exists(copied(name))) << name;
  // The request line of the third file is absent, so the copy ended before asking for it and did
  // not merely fail to write it.
  EXPECT_EQ(log().count(snowy::LogLevel::info, "WWW: " + assets_ + "SnowyCamSamples.dat"), 0u);
  EXPECT_FALSE(ObbExtractor::datasets_in_place(services()));
}

TEST_F(ObbExtractorTest, EachReadCompletesOnALaterFrame) {
  for (const std::string& name : ObbExtractor::dataset_files()) ship(name);
  world().create("ObbExtractor").add<ObbExtractor>();
  frame();  // the first read was asked for in this frame's start
  EXPECT_FALSE(snowy::exists(copied("KolorKid.dat")));
  // The second frame completes the first read and writes its file. The second file is still
  // missing, because the reads go one after another and not all at once.
  frame();
  EXPECT_TRUE(snowy::exists(copied("KolorKid.dat")));
  EXPECT_FALSE(snowy::exists(copied("KolorKid.xml")));
}

// A copy killed mid-write left its temporary file beside the dataset: the next copy removes it.
TEST_F(ObbExtractorTest, RemovesTheUnfinishedCopiesOfAKilledRun) {
  for (const std::string& name : ObbExtractor::dataset_files()) ship(name);
  const std::string folder = services().paths.data + snowy::ar::kDatasetFolder;
  fs::create_directories(folder);
  // Makes a process id that belongs to no running process: the child exits at once and waitpid
  // reaps it. _exit keeps the child from running the test program's exit handlers and flushing its
  // buffers.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // The temporary name carries the id of the process that wrote it, here the dead child's, so the
  // file looks like the remains of a killed run.
  const std::string orphan = "KolorKid.dat.tmp." + std::to_string(gone) + ".3";
  ASSERT_EQ(snowy::write_text(folder + orphan, "half a dataset"), "");
  run_to_end();
  std::vector<std::string> names = leftovers();
  // Directory order is unspecified, so both lists are sorted before they are compared. Equality
  // then shows that the orphan is gone and that all four copies are there.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected(ObbExtractor::dataset_files().begin(),
                                    ObbExtractor::dataset_files().end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(log().contains(snowy::LogLevel::info,
                             "ObbExtractor: removed the unfinished copy " + folder + orphan));
}

// The copy on a file system in memory that lets it down: a disk that fills up, a file that goes
// between being listed and being read.
class ObbExtractorOnAFailingDisk : public snowy::testing::WorldTest {
 protected:
  // The services hold a plain pointer to files_, which this fixture owns. The sources are put in
  // here, before a test can create an extractor.
  ObbExtractorOnAFailingDisk() {
    services().paths = snowy::device_paths_under("/device");
    services().files = &files_;
    for (const std::string& name : ObbExtractor::dataset_files())
      files_.add_file(source(name), "dataset " + name);
  }
  // The world must end while files_ still exists, since the services point at it; members are
  // destroyed only after this body has run.
  ~ObbExtractorOnAFailingDisk() override { end_world(); }

  std::string source(const std::string& name) {
    return services().paths.streaming_assets + snowy::ar::kDatasetFolder + name;
  }
  std::string copied(const std::string& name) {
    return services().paths.data + snowy::ar::kDatasetFolder + name;
  }
  ObbExtractor& run_to_end() {
    auto& extractor = world().create("ObbExtractor").add<ObbExtractor>();
    frame(12);
    return extractor;
  }

  snowy::MemoryFileSystem files_;
};

TEST_F(ObbExtractorOnAFailingDisk, AFullDiskStopsTheCopyWithTheWriteErrorAndNoHalfFile) {
  // Room for the sources and the first copy, not for the second.
  const std::string first = ObbExtractor::dataset_files()[0];
  // Leaves exactly the bytes of one copy free. The text "dataset KolorKid.dat" is 20 bytes long,
  // so the first copy uses up the 20 free bytes and the second finds none.
  files_.set_capacity(files_.used() + ("dataset " + first).size());
  ObbExtractor& extractor = run_to_end();
  EXPECT_EQ(extractor.i, 0) << "every read succeeded";
  EXPECT_TRUE(files_.exists(copied(first)));
  const std::string second = ObbExtractor::dataset_files()[1];
  // Not even a partial target may remain after the failed write, since a later start could take it
  // for a finished copy.
  EXPECT_FALSE(files_.exists(copied(second)));
  EXPECT_EQ(log().count(snowy::LogLevel::error,
                        copied(second) + ": cannot be written (No space left on device)"),
            1u);
  EXPECT_EQ(log().count(snowy::LogLevel::info, "WWW: " + source(ObbExtractor::dataset_files()[2])),
            0u)
      << "the copy stopped at the failed write";
  EXPECT_FALSE(ObbExtractor::datasets_in_place(services()));
}

TEST_F(ObbExtractorOnAFailingDisk, ASourceThatVanishesCountsAsOneFailedReadAndStopsTheCopy) {
  const std::string second = ObbExtractor::dataset_files()[1];
  // Confirms that the source is there before the run, so the failure below comes from its
  // vanishing at the read and not from a file that was never added.
  ASSERT_TRUE(files_.exists(source(second)));
  files_.vanish_on_read(source(second));
  ObbExtractor& extractor = run_to_end();
  EXPECT_EQ(extractor.i, 1);
  EXPECT_TRUE(files_.exists(copied(ObbExtractor::dataset_files()[0])));
  // Starts at 1 because the first file was copied. The file that vanished and those after it must
  // all be absent.
  for (std::size_t k = 1; k < ObbExtractor::dataset_files().size(); ++k)
    EXPECT_FALSE(files_.exists(copied(ObbExtractor::dataset_files()[k])));
  EXPECT_FALSE(ObbExtractor::datasets_in_place(services()));
}

}  // namespace
