/*
 * Checks the reading of a sheet's JSON description at two levels: parse_sheet_description on text
 * alone, and load_sheet on a file together with the picture it names. The shipped train sheet must
 * load with A4 proportions, while malformed text must give no value and a reason. The text does
 * not say how large the picture is, so the test for areas beyond it goes through load_sheet, with
 * a PNG and a JSON file written to a temporary folder.
 */
#include "platform/ar/sheet_description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/render/png.h"

namespace snowy::ar {
namespace {

TEST(SheetDescription, TheShippedSheetLoadsAsAnA4ReferenceImage) {
  const LoadedSheet sheet = load_sheet(std::string(SNOWY_SOURCE_DIR) + "/assets/sheets/train.json");
  ASSERT_TRUE(sheet.ok()) << sheet.error;
  EXPECT_EQ(sheet.reference.name, "train");
  EXPECT_EQ(sheet.reference.picture->name(), "train");
  EXPECT_FLOAT_EQ(sheet.reference.width, 0.210f);
  const Vec2 size = sheet.reference.physical_size();
  // 297 / 210 is about 1.4143; on a sheet 0.21 m wide the tolerance lets the height differ by
  // about 0.4 mm.
  EXPECT_NEAR(size.y / size.x, 297.0 / 210.0, 0.002);
  const PixelRect& area = sheet.description.colouring_area;
  EXPECT_GT(area.width * area.height,
            sheet.reference.picture->width() * sheet.reference.picture->height() / 5);
  // The area's corners in the sheet frame: inside the sheet, top edge towards +z.
  const Vec3 top_left =
      sheet_point(sheet.reference.picture->width(), sheet.reference.picture->height(), 0.21f,
                  float(area.x), float(area.y));
  // The sheet frame has its origin at the sheet's centre, so a width of 0.21 puts the left edge at
  // x = -0.105.
  EXPECT_LT(top_left.x, 0);
  EXPECT_GT(top_left.z, 0);
  EXPECT_GT(top_left.x, -0.105f);
  EXPECT_LT(top_left.z, size.y / 2);
}

TEST(SheetDescription, BadDescriptionsGiveAReason) {
  // After the first two, an entry breaks one thing in an otherwise acceptable description: no
  // name, no width, an empty area, a fractional pixel, a picture path that climbs out of the
  // folder. 4294967297 is 2^32 + 1, hence 1 in 32 bits.
  const char* bad[] = {
      "",
      "[1, 2]",
      R"({"picture": "a.png", "width_m": 0.21, "colouring_area": {"x": 0, "y": 0, "width": 1, "height": 1}})",
      R"({"name": "a", "picture": "a.png", "width_m": 0, "colouring_area": {"x": 0, "y": 0, "width": 1, "height": 1}})",
      R"({"name": "a", "picture": "a.png", "width_m": 0.21, "colouring_area": {"x": 0, "y": 0, "width": 0, "height": 1}})",
      R"({"name": "a", "picture": "a.png", "width_m": 0.21, "colouring_area": {"x": 0.5, "y": 0, "width": 1, "height": 1}})",
      R"({"name": "a", "picture": "../../etc/a.png", "width_m": 0.21, "colouring_area": {"x": 0, "y": 0, "width": 1, "height": 1}})",
      // Beyond an int (would wrap to x 1) and beyond a float.
      R"({"name": "a", "picture": "a.png", "width_m": 0.21, "colouring_area": {"x": 4294967297, "y": 0, "width": 1, "height": 1}})",
      R"({"name": "a", "picture": "a.png", "width_m": 0.21, "colouring_area": {"x": 0, "y": 0, "width": 18446744073709551615, "height": 1}})",
      R"({"name": "a", "picture": "a.png", "width_m": 1e300, "colouring_area": {"x": 0, "y": 0, "width": 1, "height": 1}})",
  };
  for (const char* text : bad) {
    // Declared inside the loop, so a reason left by an earlier entry cannot pass for this one's.
    std::string error;
    EXPECT_FALSE(parse_sheet_description(text, error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  std::string error;
  // Four different numbers, so that swapped fields would show.
  auto ok = parse_sheet_description(
      R"({"name": "a", "picture": "a.png", "width_m": 0.21, "colouring_area": {"x": 1, "y": 2, "width": 3, "height": 4}})",
      error);
  ASSERT_TRUE(ok.has_value()) << error;
  EXPECT_EQ(ok->colouring_area, (PixelRect{1, 2, 3, 4}));
  EXPECT_FALSE(load_sheet("/nonexistent/sheet.json").ok());
}

// An area whose right edge overflows an int must not pass as inside the picture.
TEST(SheetDescription, AColouringAreaFarOutsideThePictureIsRefused) {
  const auto folder = std::filesystem::path(testing::TempDir()) / "sheet_far_area";
  std::filesystem::create_directories(folder);
  // A real picture of 8 x 8 pixels, so that loading gets as far as comparing the area with it.
  const std::vector<uint8_t> png = encode_png(Image(8, 8));
  std::ofstream(folder / "a.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Each number fits an int, but 2147483000 + 2000 is 1353 past the largest one and would wrap to
  // a negative right edge, which is less than 8. The second area does the same with its bottom
  // edge.
  for (const char* area : {R"({"x": 2147483000, "y": 0, "width": 2000, "height": 1})",
                           R"({"x": 0, "y": 2147483647, "width": 1, "height": 1})"}) {
    std::ofstream(folder / "a.json")
        << R"({"name": "a", "picture": "a.png", "width_m": 0.21, "colouring_area": )" << area
        << "}";
    const LoadedSheet sheet = load_sheet((folder / "a.json").string());
    EXPECT_FALSE(sheet.ok()) << area;
    // The wording proves that the area was the reason, not an unreadable file or picture.
    EXPECT_NE(sheet.error.find("outside the picture"), std::string::npos) << sheet.error;
  }
}

}  // namespace
}  // namespace snowy::ar
