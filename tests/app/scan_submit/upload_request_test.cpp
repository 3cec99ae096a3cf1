// The upload request as built from a real photo file, byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "app/scan_submit/upload_pictures.h"
#include "platform/services/files.h"
#include "protocol/multipart_parse.h"
#include "submit_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using snowy::testing::TempDir;

// Fixed, so that the whole body can be predicted.
const std::string kBoundary = "0123456789abcdefghijABCDEFGHIJklmnopqrst";

// The framing of one part, spelt out independently of MultipartForm.
std::string part(const std::string& head_type, const std::string& disposition,
                 const std::string& content) {
  // The line break before the dashes belongs to the delimiter, so the first part has one too and
  // the content ends without one of its own. The empty line closes the part's headers.
  return "\r\n--" + kBoundary + "\r\nContent-Type: " + head_type +
         "\r\nContent-disposition: form-data; " + disposition + "\r\n\r\n" + content;
}
std::string text_part(const std::string& name, const std::string& value) {
  return part("text/plain; charset=\"utf-8\"", "name=\"" + name + "\"", value);
}

// In order, the values end up in the parts name, introduction, user_name, school and age. They are
// not ASCII, so the test also covers how their UTF-8 bytes are sent.
EntryFormValues sample_values() { return {"雪花号", "红与白", "王小明", "雪山小学", "8岁"}; }

TEST(UploadRequest, FramesTheSevenPartsByteForByte) {
  TempDir folder;
  std::vector<uint8_t> png = submit_test::stripes_png();
  std::string photo = folder.path() + "/0123456789abcdef0123456789abcdef.png";
  ASSERT_EQ(snowy::write_all(photo, png), "");
  // Built from a range and not from a C string, because a PNG holds zero bytes that would cut it
  // short.
  std::string bytes(png.begin(), png.end());

  // The picture name "first.png" goes out as image_name. The photo's own file name is not sent;
  // the file part is called file.png.
  UploadRequest upload = build_upload_request("https://entries.example", sample_values(),
                                              "first.png", photo, kBoundary);
  ASSERT_TRUE(upload.ok()) << upload.error;
  EXPECT_EQ(upload.request.method, "POST");
  EXPECT_EQ(upload.request.url, "https://entries.example/Train/api/upload.php");
  EXPECT_EQ(upload.request.content_type, "multipart/form-data; boundary=\"" + kBoundary + "\"");
  // The order of the parts is checked as well: the file comes third, between image_name and
  // introduction.
  std::string expected = text_part("name", "雪花号") + text_part("image_name", "first.png") +
                         part("image/png", "name=\"file\"; filename=\"file.png\"", bytes) +
                         text_part("introduction", "红与白") + text_part("user_name", "王小明") +
                         text_part("school", "雪山小学") + text_part("age", "8岁") + "\r\n--" +
                         kBoundary + "--\r\n";
  EXPECT_EQ(upload.request.body, expected);
}

TEST(UploadRequest, TypesAPhotoThatIsNotAPngAsBytes) {
  TempDir folder;
  // The type follows from the content, not from the .bin ending. The 8 signature bytes alone do
  // not make a PNG; with one more byte, 9 in all, the file is sent as image/png.
  struct Case {
    std::string content;
    const char* type;
    const char* file_name;
  } cases[] = {
      {"GIF89a not a png", "application/octet-stream", "file.dat"},
      {std::string("\x89PNG\r\n\x1a\n", 8), "application/octet-stream",
       "file.dat"},  // 8 bytes only
      {"", "application/octet-stream", "file.dat"},
      {std::string("\x89PNG\r\n\x1a\nX", 9), "image/png", "file.png"},
  };
  for (const Case& c : cases) {
    std::string photo = folder.path() + "/photo.bin";
    ASSERT_EQ(snowy::write_text(photo, c.content), "");
    UploadRequest upload =
        build_upload_request("https://h", sample_values(), "x.png", photo, kBoundary);
    ASSERT_TRUE(upload.ok()) << upload.error;
    auto parsed =
        snowy::protocol::parse_multipart(upload.request.content_type, upload.request.body);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const snowy::protocol::MultipartPart* file = parsed.find("file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->content_type, c.type);
    EXPECT_EQ(file->filename, c.file_name);
    // Whatever the type, the bytes arrive unchanged, and an empty photo gives an empty part
    // instead of an error.
    EXPECT_EQ(file->data, c.content);
  }
}

TEST(UploadRequest, APhotoThatCannotBeReadGivesAnErrorAndNoRequest) {
  TempDir folder;
  // An empty path, a missing file and a folder, which exists but cannot be read as a file.
  for (std::string photo : {std::string(), folder.path() + "/missing.png", folder.path()}) {
    UploadRequest upload =
        build_upload_request("https://h", sample_values(), "x.png", photo, kBoundary);
    EXPECT_FALSE(upload.ok()) << photo;
    // A failed build leaves the request blank, so no half-filled one can be sent by mistake.
    EXPECT_TRUE(upload.request.body.empty());
    EXPECT_TRUE(upload.request.url.empty());
  }
}

TEST(UploadRequest, ReplacesOnlyAsciiCommas) {
  // Each ASCII comma becomes one full-width comma, even two in a row; full-width commas already
  // there, blanks and line breaks stay as they are.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a,b", "a，b"},
      {",,", "，，"},
      {"名，念", "名，念"},
      {" a , b ", " a ， b "},
      {"line\nbreak,", "line\nbreak，"},
  };
  for (const Case& c : cases) EXPECT_EQ(replace_ascii_commas(c.in), c.out) << c.in;
}

}  // namespace
