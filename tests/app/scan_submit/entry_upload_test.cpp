// The entry upload from the screen to the entry server and back: what the reply does to the
// settings, the record and the screen (the server in memory), and what really goes on the wire
// (the loopback entry stub over TLS).

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>

#include "app/state/request_limits.h"
#include "platform/services/files.h"
#include "protocol/multipart_parse.h"
#include "submit_fixture.h"
#include "tests/support/fifo_watch.h"

namespace {

using snowy::protocol::MultipartParse;
using snowy::sim::StubRequest;
using submit_test::kUploadTarget;
using submit_test::SubmitScreen;
using submit_test::SubmitScreenOverTls;
using submit_test::Upload;

const std::vector<std::string> kPartOrder(snowy::protocol::kUploadParts.begin(),
                                          snowy::protocol::kUploadParts.end());

MultipartParse parse(const Upload& upload) {
  return snowy::protocol::parse_multipart(upload.content_type, upload.body);
}

std::string boundary_of(const StubRequest& request) {
  const std::string prefix = "multipart/form-data; boundary=\"";
  std::string type = request.header("Content-Type");
  if (type.rfind(prefix, 0) != 0 || type.back() != '"') return "";
  return type.substr(prefix.size(), type.size() - prefix.size() - 1);
}

std::vector<std::string> part_names(const MultipartParse& parse) {
  std::vector<std::string> names;
  for (auto& p : parse.parts) names.push_back(p.name);
  return names;
}

// The parts of a multipart body as cpp-httplib's server parses it, posted to it on loopback.
httplib::MultipartFormDataMap parts_seen_by_httplib(const std::string& content_type,
                                                    const std::string& body) {
  httplib::Server server;
  httplib::MultipartFormDataMap seen;
  std::mutex mutex;
  server.Post("/upload", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    seen = request.files;
    response.set_content("ok", "text/plain");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return seen;
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  httplib::Client client("127.0.0.1", port);
  httplib::Result result = client.Post("/upload", body, content_type.c_str());
  EXPECT_TRUE(result && result->status == 200);
  server.stop();
  thread.join();
  std::lock_guard lock(mutex);
  return seen;
}

template <class Screen>
class UploadScreen : public Screen {
 protected:
  std::string photo_bytes() { return snowy::read_text(this->record().ImagePath).text; }
  std::string photo_name() { return snowy::file_name_of(this->record().ImagePath); }
};
using EntryUpload = UploadScreen<SubmitScreen>;
using EntryUploadOverTls = UploadScreen<SubmitScreenOverTls>;

TEST_F(EntryUploadOverTls, SendsTheFramingByteForByteWithItsLengthUpFront) {
  answer_upload("1234");
  open_screen();
  take_photo();
  submit_entry("雪花号", "红与白", "王小明", "雪山小学", "二年级");

  std::vector<StubRequest> sent;
  for (auto& r : stub_->requests())
    if (r.method == "POST" && r.target == kUploadTarget) sent.push_back(r);
  ASSERT_EQ(sent.size(), 1u);
  const StubRequest& r = sent[0];
  std::string boundary = boundary_of(r);
  ASSERT_EQ(boundary.size(), 40u) << r.header("Content-Type");
  EXPECT_TRUE(std::all_of(boundary.begin(), boundary.end(),
                          [](unsigned char c) { return std::isalnum(c); }));
  EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
  EXPECT_EQ(r.header("Transfer-Encoding"), "");

  auto text = [&](const std::string& name, const std::string& value) {
    return "\r\n--" + boundary + "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n" +
           "Content-disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value;
  };
  std::string expected = text("name", "雪花号") + text("image_name", photo_name()) + "\r\n--" +
                         boundary + "\r\nContent-Type: image/png\r\n" +
                         "Content-disposition: form-data; name=\"file\"; filename=\"file.png\"" +
                         "\r\n\r\n" + photo_bytes() + text("introduction", "红与白") +
                         text("user_name", "王小明") + text("school", "雪山小学") +
                         text("age", "二年级") + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(r.body, expected);
  // The request file the simulator keeps holds the same bytes after the head.
  std::string file = snowy::read_text(folder_.path() + "/requests/001.http").text;
  EXPECT_EQ(file, r.raw);
  ASSERT_GE(file.size(), expected.size());
  EXPECT_EQ(file.substr(file.size() - expected.size()), expected);

  // The picture's name is 32 lower-case hexadecimal digits and ".png".
  std::string name = photo_name();
  ASSERT_EQ(name.size(), 36u);
  EXPECT_EQ(name.substr(32), ".png");
  EXPECT_TRUE(std::all_of(name.begin(), name.begin() + 32,
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));

  // A strict parser sees the seven parts in order.
  MultipartParse parse = snowy::protocol::parse_multipart(r.header("Content-Type"), r.body);
  ASSERT_TRUE(parse.ok()) << parse.error;
  EXPECT_EQ(part_names(parse), kPartOrder);
  EXPECT_EQ(parse.find("age")->data, "二年级");

  // And so does cpp-httplib's server, given the captured request again.
  httplib::MultipartFormDataMap seen = parts_seen_by_httplib(r.header("Content-Type"), r.body);
  ASSERT_EQ(seen.size(), kPartOrder.size());
  for (const auto& ours : parse.parts) {
    auto theirs = seen.find(ours.name);
    ASSERT_NE(theirs, seen.end()) << ours.name;
    EXPECT_EQ(theirs->second.content, ours.data) << ours.name;
    EXPECT_EQ(theirs->second.filename, ours.filename) << ours.name;
  }
  EXPECT_EQ(seen.find("file")->second.content_type, "image/png");
}

// Both branches of the picture name: absent (stored now, before the request) and stored (sent
// again, left alone).
TEST_F(EntryUpload, SendsTheFirstPictureNameOnEveryLaterUpload) {
  answer_upload("77");
  struct Case {
    bool stored;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? "stored" : "absent");
    if (c.stored)
      ASSERT_TRUE(settings().set(kPictureNameKey, "first.png"));
    else
      ASSERT_TRUE(settings().remove(kPictureNameKey));
    ASSERT_TRUE(settings().remove(kUploadStateKey));
    log().clear();
    open_screen();
    take_photo();
    submit_entry();
    std::string expected = c.stored ? "first.png" : photo_name();
    MultipartParse parts = parse(uploads().back());
    ASSERT_TRUE(parts.ok()) << parts.error;
    EXPECT_EQ(part_names(parts), kPartOrder);
    EXPECT_EQ(parts.find("image_name")->data, expected);
    EXPECT_EQ(parts.find("file")->data, photo_bytes());
    EXPECT_EQ(settings().get(kPictureNameKey), expected);
    EXPECT_TRUE(logged("图片名称：" + expected));
  }
}

TEST_F(EntryUpload, ReplacesCommasInWhatItSendsAndRecords) {
  answer_upload("9");
  open_screen();
  take_photo();
  submit_entry("雪,花", "a,b,,c", ",", "学,校", "8,岁");
  MultipartParse parts = parse(uploads()[0]);
  ASSERT_TRUE(parts.ok()) << parts.error;
  EXPECT_EQ(parts.find("name")->data, "雪，花");
  EXPECT_EQ(parts.find("introduction")->data, "a，b，，c");
  EXPECT_EQ(parts.find("user_name")->data, "，");
  EXPECT_EQ(parts.find("school")->data, "学，校");
  EXPECT_EQ(parts.find("age")->data, "8，岁");
  EXPECT_EQ(record().作品名称, "雪，花");
  EXPECT_EQ(record().设计概念, "a，b，，c");
  EXPECT_EQ(record().参赛者姓名, "，");
  EXPECT_EQ(record().就读学校, "学，校");
  EXPECT_EQ(record().年龄, "8，岁");
  EXPECT_TRUE(logged("8，岁"));
}

// The reply is the entry number exactly as received, decoded from its charset, white space and
// all.
TEST_F(EntryUpload, StoresAndShowsTheReplyTextAsReceived) {
  struct Case {
    std::string body, content_type, number;
  } cases[] = {
      {"42\n", "text/plain; charset=utf-8", "42\n"},
      {" 7 \r\n", "text/plain", " 7 \r\n"},
      {std::string("\x00"
                   "3"
                   "\x00"
                   "1",
                   4),
       "text/plain; charset=UTF-16BE", "31"},
      {"-2147483648", "application/octet-stream", "-2147483648"},
      {"\t+2147483647\n", "text/html", "\t+2147483647\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content_type);
    answer_upload(c.body, 200, c.content_type);
    ASSERT_TRUE(settings().remove(kUploadStateKey));
    open_screen();
    take_photo();
    submit_entry();
    EXPECT_EQ(settings().get(kUploadStateKey), c.number);
    EXPECT_EQ(ui("作品编号").text(), c.number);
    EXPECT_TRUE(logged("返回结果：" + c.number));
    EXPECT_EQ(page("状态"), 4);
    EXPECT_EQ(page("提交作品"), 2);
    EXPECT_FALSE(ui("上传模块").visible());
    EXPECT_TRUE(ui("作品编号").shown());
    EXPECT_EQ(record().作品名称, "雪花号");
    EXPECT_EQ(record().年龄, "8岁");
    EXPECT_GT(device_->screenshot().width, 0);  // any number can be drawn
  }
}

// A server that fails answers with a page of its own: taken for the entry number, it would mark
// the entry as submitted and the entry would never be sent. Anything but an entry number takes
// the failure path, with a log line that says what came back, cut short and escaped.
TEST_F(EntryUpload, AReplyThatIsNotAnEntryNumberIsAFailure) {
  struct Case {
    std::string body;
    int status;
    std::string content_type, quoted;
  } cases[] = {
      {"Service Unavailable", 503, "text/plain", "\"Service Unavailable\""},
      {"<html><body><h1>500 Internal Server Error</h1></body></html>", 500, "text/html",
       "\"<html><body><h1>500 Internal Server Error</h1></body></html>\""},
      {"\xcb\xc4\xca\xae\xb6\xfe", 200, "text/plain; charset=GBK", "\"四十二\""},
      {std::string("\x00\x01\xff 9", 5), 200, "application/octet-stream", "\"\\x00\\x01\xff 9\""},
      {"2147483648", 200, "text/plain", "\"2147483648\""},
      {"12 34", 200, "text/plain", "\"12 34\""},
      {"42\n[error] 返回结果：9999", 200, "text/plain", "\"42\\n[error] 返回结果：9999\""},
      {std::string(39, ' ') + "42", 200, "text/plain", "\"" + std::string(39, ' ') + "42\""},
      {std::string(200, '7'), 200, "text/plain", "\"" + std::string(80, '7') + "\"… (200 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    answer_upload(c.body, c.status, c.content_type);
    log().clear();
    open_screen();
    take_photo();
    submit_entry();
    EXPECT_FALSE(settings().has(kUploadStateKey));
    EXPECT_TRUE(
        logged_containing("the reply is not an entry number (status " + std::to_string(c.status)));
    EXPECT_TRUE(logged_containing(c.quoted)) << "what came back, escaped and cut short";
    EXPECT_TRUE(logged("当前网络错误"));
    EXPECT_EQ(world().active_scene_index(), 1);
  }
}

// Over the wire: a reply far longer than any entry number is given up while it streams.
TEST_F(EntryUploadOverTls, AHugeReplyIsAbortedAtItsBoundAndStoresNothing) {
  std::string huge(8u << 20, '7');
  answer_upload(huge, 200, "text/plain");
  open_screen();
  take_photo();
  submit_entry();
  EXPECT_FALSE(settings().has(kUploadStateKey));
  EXPECT_TRUE(logged_containing("the reply is larger than 4096 bytes"));
  EXPECT_TRUE(logged("当前网络错误"));
  EXPECT_EQ(world().active_scene_index(), 1);
}

// The status is not looked at: a number that comes with an error status is the entry number.
TEST_F(EntryUpload, TakesANumberThatComesWithAnErrorStatus) {
  answer_upload("500", 500);
  open_screen();
  take_photo();
  submit_entry();
  EXPECT_EQ(settings().get(kUploadStateKey), "500");
  // The upload is bounded like every request of its kind.
  const snowy::HttpLimits limits = http_.requests_to("POST", upload_url()).at(0).limits;
  EXPECT_EQ(limits.total_seconds, upload_limits().total_seconds);
  EXPECT_EQ(limits.low_speed_seconds, upload_limits().low_speed_seconds);
  EXPECT_EQ(limits.max_body_bytes, kMaxUploadReplyBytes);
}

// An empty reply and a connection closed without an answer both go home and store no number;
// the picture name of a first upload is already stored.
TEST_F(EntryUpload, AnEmptyReplyGoesHomeStoringNoNumber) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "empty");
    ASSERT_TRUE(settings().remove(kPictureNameKey));
    if (reset)
      fail_upload();
    else
      answer_upload("");
    log().clear();
    record().作品名称 = "earlier";
    open_screen();
    take_photo();
    submit_entry();
    EXPECT_TRUE(logged("返回结果："));
    EXPECT_TRUE(logged("当前网络错误"));
    EXPECT_EQ(world().active_scene_index(), 1);
    EXPECT_FALSE(settings().has(kUploadStateKey));
    EXPECT_EQ(settings().get(kPictureNameKey), photo_name());
    EXPECT_EQ(record().作品名称, "earlier");
  }
}

TEST_F(EntryUpload, AnUnreadablePhotoSendsNothingAndStoresNothing) {
  answer_upload("1");
  for (std::string suffix : {".gone", "/"}) {
    open_screen();
    take_photo();
    std::string path = suffix == "/" ? folder_.path() : record().ImagePath + suffix;
    SCOPED_TRACE(path);
    record().ImagePath = path;
    log().clear();
    submit_entry();
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(logged("开始上传"));
    EXPECT_FALSE(logged("图片名称：" + snowy::file_name_of(path)));
    EXPECT_TRUE(logged_containing(path));  // the error names the photo
    EXPECT_FALSE(settings().has(kPictureNameKey));
    EXPECT_FALSE(settings().has(kUploadStateKey));
    EXPECT_FALSE(ui("提交作品_0_提交").touchable());
    EXPECT_EQ(world().active_scene_index(), 3);
    EXPECT_EQ(page("状态"), 4);
    EXPECT_EQ(page("提交作品"), 1);
  }
}

// The photo path names a FIFO, or a link in the cache folder to a file outside it (a private
// picture, say): nothing is read from it, nothing is sent, and the frame is not held.
TEST_F(EntryUpload, APhotoThatIsAFifoOrALinkOutOfTheCacheIsNotSent) {
  namespace fs = std::filesystem;
  answer_upload("1");
  const std::string cache = device_->services().paths.cache;
  const std::string fifo = cache + "/0123456789abcdef0123456789abcdef.png";
  ASSERT_TRUE(snowy::testing::make_fifo(fifo));
  const std::string outside = folder_.path() + "/private.png";
  ASSERT_EQ(snowy::write_all(outside, submit_test::stripes_png()), "");
  fs::create_symlink(outside, cache + "/fedcba9876543210fedcba9876543210.png");

  for (const std::string& path : {fifo, cache + "/fedcba9876543210fedcba9876543210.png"}) {
    SCOPED_TRACE(path);
    open_screen();
    take_photo();
    record().ImagePath = path;
    log().clear();
    EXPECT_FALSE(snowy::testing::blocks_on_fifo(fifo, [&] { submit_entry(); }));
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(logged("开始上传"));
    EXPECT_TRUE(logged_containing(path));  // the error names the photo
    EXPECT_FALSE(settings().has(kPictureNameKey));
  }
}

// Leaving the scene while the request is under way: the reply is never handled.
// While the upload waits for its reply a bar runs under the submit button; the reply, a number
// or a failure, takes it away.
TEST_F(EntryUpload, ABarRunsWhileTheUploadWaitsForItsReply) {
  hold_upload();
  open_screen();
  EXPECT_FALSE(ui("上传进度").shown());
  take_photo();
  submit_entry();
  ASSERT_EQ(held_count(), 1u);
  ASSERT_TRUE(ui("上传进度").shown());
  const float first = ui("上传进度").width();
  device_->wait(0.3);
  EXPECT_NE(ui("上传进度").width(), first);
  EXPECT_GT(ui("上传进度").width(), 0);
  release_held();  // fails: home
  frame(2);
  EXPECT_EQ(world().active_scene_index(), 1);
  EXPECT_EQ(snowy::find_ui(world(), "上传进度"), nullptr);

  answer_upload("42");
  open_screen();
  take_photo();
  ASSERT_TRUE(click("提交作品_3_下一页"));
  frame();
  fill_first_page("雪花号", "红与白");
  ASSERT_TRUE(click("提交作品_0_下一页"));
  frame();
  fill_second_page("王小明", "雪山小学", "8岁");
  ASSERT_TRUE(click("提交作品_0_提交"));
  EXPECT_TRUE(ui("上传进度").shown());
  frame(2);
  EXPECT_EQ(ui("作品编号").text(), "42");
  EXPECT_FALSE(ui("上传进度").shown());
}

TEST_F(EntryUpload, AReplyAfterTheSceneIsGoneIsDropped) {
  hold_upload();
  open_screen();
  take_photo();
  submit_entry();
  ASSERT_EQ(held_count(), 1u);
  ASSERT_TRUE(device_->load(1));
  frame(2);
  release_held();  // the held request now fails
  frame(2);
  EXPECT_FALSE(settings().has(kUploadStateKey));
  EXPECT_FALSE(logged("当前网络错误"));
}

}  // namespace
