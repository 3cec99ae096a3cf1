// Device datasets: the pair of files the AR camera SDK opens from the persistent-data folder,
// written and read back, refused whole when damaged, and merged into a reference library.

#include "platform/ar/device_dataset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/services/files.h"
#include "platform/services/memory_file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using snowy::ar::DatasetTarget;

// Joined without separators on either side, so kDatasetFolder has to bring its own leading and
// trailing slash: the tests append bare file names such as KolorKid.xml.
const std::string kShipped = std::string(SNOWY_SOURCE_DIR "/assets") + snowy::ar::kDatasetFolder;

snowy::Image picture(int w, int h, snowy::Rgba c) { return snowy::Image(w, h, c); }

TEST(DeviceDataset, WhatIsWrittenReadsBackTargetByTarget) {
  // The second name holds characters that XML reserves, so it comes back intact only if the writer
  // escapes them and the reader undoes it. The two pictures differ in size and colour.
  const auto encoded =
      snowy::ar::encode_dataset("Sheets", {{"train", 0.21f, picture(4, 6, {200, 10, 10, 255})},
                                           {"a & <b>", 0.1f, picture(3, 3, {0, 0, 255, 255})}});
  const auto opened = snowy::ar::parse_dataset(encoded.xml, encoded.dat);
  ASSERT_TRUE(opened.ok()) << opened.error;
  ASSERT_EQ(opened.targets.size(), 2u);
  EXPECT_EQ(opened.targets[0].name, "train");
  EXPECT_FLOAT_EQ(opened.targets[0].width, 0.21f);
  EXPECT_EQ(opened.targets[0].picture->width(), 4);
  // Compared exactly, so the stored picture has to be lossless: a colour off by one would fail.
  EXPECT_EQ(opened.targets[0].picture->read_pixels().at(1, 1), (snowy::Rgba{200, 10, 10, 255}));
  EXPECT_EQ(opened.targets[1].name, "a & <b>");
}

TEST(DeviceDataset, DamagedPairsAreRefusedWhole) {
  const auto good =
      snowy::ar::encode_dataset("S", {{"train", 0.21f, picture(4, 4, {1, 2, 3, 255})}});
  // Works on a copy, so each case differs from the good pair in one place and a refusal can only
  // come from that change.
  auto with_dat = [&](auto change) {
    std::vector<uint8_t> dat = good.dat;
    change(dat);
    return dat;
  };
  // Replaces the first match only. If `from` no longer occurs in the written XML, find gives npos
  // and replace throws, so a changed format fails the test instead of passing the good XML through
  // unnoticed.
  auto with_xml = [&](const std::string& from, const std::string& to) {
    std::string xml = good.xml;
    xml.replace(xml.find(from), from.size(), to);
    return xml;
  };
  // The case named twice swaps the first closing tag's "</" for a whole second train element
  // followed by "</", which leaves the XML well formed. The huge count sets bytes 8 to 11 to 0xff,
  // which reads as 4294967295 in either byte order. The broken picture flips one byte ten from the
  // end, so the file keeps its length and a size check alone cannot catch it.
  const struct {
    const char* what;
    std::string xml;
    std::vector<uint8_t> dat;
  } cases[] = {
      {"not XML", "<SnowyCamDataset", good.dat},
      {"another root", with_xml("SnowyCamDataset version", "Other version"), good.dat},
      {"a data file outside the folder", with_xml("S.dat", "../S.dat"), good.dat},
      {"no width", with_xml("width=\"0.21\"", "width=\"wide\""), good.dat},
      {"an entry that is not there", with_xml("entry=\"0\"", "entry=\"3\""), good.dat},
      {"a name that is not the entry's", with_xml("name=\"train\"", "name=\"boat\""), good.dat},
      {"an entry named twice",
       with_xml("</", R"(<ImageTarget name="train" width="0.1" entry="0"/></)"), good.dat},
      {"bad magic", good.xml, with_dat([](auto& d) { d[0] = 'X'; })},
      {"cut short", good.xml, with_dat([](auto& d) { d.resize(d.size() - 5); })},
      {"trailing bytes", good.xml, with_dat([](auto& d) { d.push_back(0); })},
      {"a huge count", good.xml, with_dat([](auto& d) { d[8] = d[9] = d[10] = d[11] = 0xff; })},
      {"a broken picture", good.xml, with_dat([](auto& d) { d[d.size() - 10] ^= 0xff; })},
  };
  for (const auto& c : cases) {
    const auto opened = snowy::ar::parse_dataset(c.xml, c.dat);
    EXPECT_FALSE(opened.ok()) << c.what;
    // An error alone is not enough: targets read before the damage was met must not be handed out
    // either.
    EXPECT_TRUE(opened.targets.empty()) << c.what;
  }
}

TEST(DeviceDataset, TheShippedDatasetsHoldTheSheetAndTheSample) {
  // Reads the real files in the source tree, so renaming the target or changing its width in the
  // asset has to be matched here.
  const auto sheet = snowy::ar::open_dataset(kShipped + "KolorKid.xml");
  ASSERT_TRUE(sheet.ok()) << sheet.error;
  ASSERT_EQ(sheet.targets.size(), 1u);
  EXPECT_EQ(sheet.targets[0].name, "train");
  EXPECT_FLOAT_EQ(sheet.targets[0].width, 0.21f);
  const auto sample = snowy::ar::open_dataset(kShipped + "SnowyCamSamples.xml");
  ASSERT_TRUE(sample.ok()) << sample.error;
  EXPECT_EQ(sample.targets.size(), 1u);
}

TEST(DeviceDataset, AFolderOfDatasetsReplacesAndAddsReferenceImages) {
  snowy::testing::TempDir folder;
  const auto a = snowy::ar::encode_dataset("A", {{"train", 0.3f, picture(2, 2, {9, 9, 9, 255})}});
  const auto b = snowy::ar::encode_dataset("B", {{"extra", 0.1f, picture(2, 2, {9, 9, 9, 255})}});
  // The write functions return an error text, and an empty one means success.
  ASSERT_EQ(snowy::write_text(folder / "A.xml", a.xml), "");
  ASSERT_EQ(snowy::write_all(folder / "A.dat", a.dat), "");
  ASSERT_EQ(snowy::write_text(folder / "B.xml", b.xml), "");
  ASSERT_EQ(snowy::write_all(folder / "B.dat", b.dat), "");
  // Has no .dat beside it and is not valid XML, yet it must count as one error, not two.
  ASSERT_EQ(snowy::write_text(folder / "C.xml", "<broken"), "");
  snowy::ar::ReferenceImageLibrary library;
  // Starts at 0.21 m wide with no picture. Dataset A's train must turn that into 0.3 m and a
  // picture 2 pixels wide, in the same entry, so with B's extra the library ends at two images and
  // not three.
  snowy::ar::ReferenceImage packaged{"train", 0.21f, nullptr};
  packaged.features_path = "train.features.yml.gz";
  library.add(packaged);
  const auto errors = snowy::ar::add_device_datasets(folder.path(), library);
  EXPECT_EQ(errors.size(), 1u) << "the broken one is named, the others are taken";
  ASSERT_EQ(library.images.size(), 2u);
  EXPECT_FLOAT_EQ(library.find("train")->width, 0.3f);
  EXPECT_EQ(library.find("train")->picture->width(), 2);
  // A dataset carries no features path, so replacing the entry must keep the packaged one.
  EXPECT_EQ(library.find("train")->features_path, "train.features.yml.gz");
  EXPECT_NE(library.find("extra"), nullptr);
  // A folder that does not exist is no error: having no datasets is a normal state.
  EXPECT_TRUE(snowy::ar::add_device_datasets(folder / "absent", library).empty());
}

TEST(DeviceDataset, DatasetsAreReadThroughTheFileSystemGivenAndAVanishedDataFileIsNamed) {
  snowy::MemoryFileSystem files;
  const auto a = snowy::ar::encode_dataset("A", {{"train", 0.3f, picture(2, 2, {9, 9, 9, 255})}});
  const auto b = snowy::ar::encode_dataset("B", {{"extra", 0.1f, picture(2, 2, {9, 9, 9, 255})}});
  files.add_file("/data/A.xml", a.xml);
  // Built from iterators, so zero bytes in the binary data are kept.
  files.add_file("/data/A.dat", std::string(a.dat.begin(), a.dat.end()));
  files.add_file("/data/B.xml", b.xml);
  files.add_file("/data/B.dat", std::string(b.dat.begin(), b.dat.end()));
  files.vanish_on_read("/data/B.dat");
  snowy::ar::ReferenceImageLibrary library;
  const auto errors = snowy::ar::add_device_datasets("/data", library, files);
  ASSERT_EQ(errors.size(), 1u);
  // The whole text is compared: the message names the .dat that failed, not the .xml that led to
  // it, and gives the system's reason.
  EXPECT_EQ(errors[0], "/data/B.dat: cannot be read (No such file or directory)");
  // The library began empty, so the one image is A's: B's failure neither adds a half-read extra
  // nor stops A from being merged.
  ASSERT_EQ(library.images.size(), 1u);
  EXPECT_FLOAT_EQ(library.find("train")->width, 0.3f);
}

}  // namespace
