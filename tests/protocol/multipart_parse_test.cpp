/*
 * Feeds parse_multipart whole bodies together with their Content-Type header and checks the parts
 * or the refusal that comes back. Well-formed bodies are checked twice: field by field for an
 * upload built by app_upload, then against the parts that a cpp-httplib server extracts from the
 * same bytes. For that comparison both results are turned into multimaps of the same tuple type.
 * Malformed bodies must give an error and no parts.
 */
#include "protocol/multipart_parse.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace snowy::protocol {
namespace {

using namespace std::string_literals;

// The s suffix keeps the three zero bytes, where a conversion from a plain C string would stop at
// the first. The tail looks like a delimiter line for a boundary "X" and then like the start of
// another, so a parser that cuts at CR LF and dashes without comparing the whole boundary would
// shorten the data.
const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR--\r\n--X\r\n-"s;

// One part framed the way the app frames its upload: a leading CR LF and the type before the
// disposition (with its lower-case "d").
std::string app_part(const std::string& boundary, const std::string& name, const std::string& data,
                     const std::string& type = "text/plain; charset=\"utf-8\"",
                     const std::string& filename = "") {
  std::string part = "\r\n--" + boundary + "\r\nContent-Type: " + type +
                     "\r\nContent-disposition: form-data; name=\"" + name + "\"";
  // Without a filename the parameter is left out altogether, not sent empty.
  if (!filename.empty()) part += "; filename=\"" + filename + "\"";
  // Nothing follows the data here: the CR LF that ends it is the one that opens the next part or
  // the closing delimiter.
  return part + "\r\n\r\n" + data;
}

// The header and the body travel together because the boundary named in the first is what divides
// the second.
struct Upload {
  std::string content_type;
  std::string body;
};

Upload app_upload() {
  const std::string b = "aZ09bY18cX27dW36eV45fU54gT63hS72iR81jQ90";
  Upload upload{"multipart/form-data; boundary=\"" + b + "\"", ""};
  upload.body += app_part(b, "name", "雪，橇");
  upload.body += app_part(b, "image_name", "0123456789abcdef0123456789abcdef.png");
  upload.body += app_part(b, "file", kPng, "image/png", "file.png");
  // A line break inside a value is data, since no delimiter follows it.
  upload.body += app_part(b, "introduction", "line one\r\nline two");
  // With an empty value the blank line after the headers is followed directly by the CR LF of the
  // next delimiter.
  upload.body += app_part(b, "user_name", "");
  // The value is two dashes and 39 of the 40 boundary characters. As the headers end in CR LF, it
  // matches a delimiter up to the very last character and must still be read as data.
  upload.body += app_part(b, "school", "--" + b.substr(0, 39));
  upload.body += app_part(b, "age", "3");
  upload.body += "\r\n--" + b + "--\r\n";
  return upload;
}

using PartTuple = std::tuple<std::string, std::string, std::string, std::string>;

// Sorts the parts by name, the order in which httplib's map holds them, so that the two can be
// compared with ==. A multimap keeps parts that share a name, in the order they were added.
std::multimap<std::string, PartTuple> by_name(const std::vector<MultipartPart>& parts) {
  std::multimap<std::string, PartTuple> out;
  for (const MultipartPart& p : parts) {
    out.emplace(p.name, PartTuple{p.name, p.filename, p.content_type, p.data});
  }
  return out;
}

TEST(Multipart, ParsesTheAppsUploadInOrderWithBytesIntact) {
  Upload upload = app_upload();
  MultipartParse parse = parse_multipart(upload.content_type, upload.body);
  ASSERT_TRUE(parse.ok()) << parse.error;

  std::vector<std::string> names;
  for (const MultipartPart& part : parse.parts) names.push_back(part.name);
  // find looks parts up by name and would not notice a wrong order, so the names are compared as a
  // list.
  EXPECT_EQ(names, (std::vector<std::string>{"name", "image_name", "file", "introduction",
                                             "user_name", "school", "age"}));
  const MultipartPart* file = parse.find("file");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->data, kPng);
  EXPECT_EQ(file->filename, "file.png");
  EXPECT_EQ(file->content_type, "image/png");
  EXPECT_EQ(parse.find("name")->data, "雪，橇");
  // The type is kept as it was sent, with its parameter and the quotes.
  EXPECT_EQ(parse.find("name")->content_type, "text/plain; charset=\"utf-8\"");
  EXPECT_EQ(parse.find("name")->filename, "");
  EXPECT_EQ(parse.find("introduction")->data, "line one\r\nline two");
  EXPECT_EQ(parse.find("user_name")->data, "");
  EXPECT_EQ(parse.find("missing"), nullptr);
}

// The same bodies posted to cpp-httplib's server on loopback: both parsers must see the same
// parts.
TEST(Multipart, AgreesWithHttplibsServerOnWellFormedBodies) {
  // The second body starts without a CR LF, varies the case of its header names and has a value,
  // "\r\n--simpl", that stops one letter short of the delimiter. The third has a parameter before
  // the boundary, a quoted boundary with spaces and punctuation, and text before the first and
  // after the last delimiter.
  std::vector<Upload> uploads = {
      app_upload(),
      {"multipart/form-data; boundary=simple",
       "--simple\r\ncontent-disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
       "--simple\r\nCONTENT-DISPOSITION: form-data; name=\"b\"; filename=\"my file.dat\"\r\n"
       "CONTENT-TYPE: application/octet-stream\r\n\r\n\r\n\r\n--simpl\r\n--simple--\r\n"},
      {"multipart/form-data; charset=utf-8; boundary=\"with space'()+_,-./:=?\"",
       "preamble to skip\r\n--with space'()+_,-./:=?\r\nContent-Disposition: form-data; "
       "name=\"x\"\r\n\r\nvalue\r\n--with space'()+_,-./:=?--\r\nepilogue to skip"},
  };

  httplib::Server server;
  std::mutex mutex;
  std::vector<httplib::MultipartFormDataMap> seen;
  server.Post("/upload", [&](const httplib::Request& request, httplib::Response& response) {
    // Handlers run on the server's own threads, so the list they share is locked.
    std::lock_guard lock(mutex);
    seen.push_back(request.files);
    response.set_content("ok", "text/plain");
  });
  // The port is bound before the thread starts, so its number is known here and the client can use
  // it.
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  httplib::Client client("127.0.0.1", port);
  // Each post waits for its answer before the next one goes out, so seen[i] belongs to uploads[i].
  for (std::size_t i = 0; i < uploads.size(); ++i) {
    httplib::Result result =
        client.Post("/upload", uploads[i].body, uploads[i].content_type.c_str());
    ASSERT_TRUE(result) << "case " << i;
    EXPECT_EQ(result->status, 200) << "case " << i;
  }
  server.stop();
  // Once the thread is joined no handler runs any more, and seen can be read without the lock.
  thread.join();

  ASSERT_EQ(seen.size(), uploads.size());
  for (std::size_t i = 0; i < uploads.size(); ++i) {
    MultipartParse parse = parse_multipart(uploads[i].content_type, uploads[i].body);
    ASSERT_TRUE(parse.ok()) << "case " << i << ": " << parse.error;
    std::multimap<std::string, PartTuple> theirs;
    for (const auto& [name, part] : seen[i]) {
      theirs.emplace(name, PartTuple{part.name, part.filename, part.content_type, part.content});
    }
    // httplib keeps only the media type of a part's Content-Type when it has parameters; compare
    // what both keep.
    auto ours = by_name(parse.parts);
    for (auto& [name, part] : ours) {
      std::string& type = std::get<2>(part);
      // For a type without parameters find gives npos, and substr then keeps the whole string.
      type = type.substr(0, type.find(';'));
    }
    for (auto& [name, part] : theirs) {
      std::string& type = std::get<2>(part);
      type = type.substr(0, type.find(';'));
    }
    EXPECT_EQ(ours, theirs) << "case " << i;
  }
}

TEST(Multipart, MalformedBodiesAreRejectedWithAReason) {
  // A complete part up to its final CR LF, so that appending "--b--" closes the body correctly and
  // the fault of a case lies elsewhere.
  const std::string ok_part = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n";
  const struct {
    const char* what;
    std::string content_type;
    std::string body;
  } cases[] = {
      {"not multipart", "text/plain; boundary=b", ok_part + "--b--"},
      {"another multipart", "multipart/mixed; boundary=b", ok_part + "--b--"},
      {"no boundary", "multipart/form-data", ok_part + "--b--"},
      {"empty boundary", "multipart/form-data; boundary=\"\"", ok_part + "--b--"},
      {"boundary too long", "multipart/form-data; boundary=" + std::string(71, 'b'), ""},
      {"bad boundary character", "multipart/form-data; boundary=\"a\\\"b\"", ""},
      {"unterminated quote", "multipart/form-data; boundary=\"b", ok_part + "--b--"},
      {"no boundary in the body", "multipart/form-data; boundary=b", "just text"},
      {"no closing delimiter", "multipart/form-data; boundary=b", ok_part},
      {"cut in the headers", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"a\""},
      {"no part", "multipart/form-data; boundary=b", "--b--\r\n"},
      {"garbage after a boundary", "multipart/form-data; boundary=b",
       "--bx\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--b--"},
      {"no disposition", "multipart/form-data; boundary=b",
       "--b\r\nContent-Type: text/plain\r\n\r\n1\r\n--b--"},
      {"not form-data", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\n1\r\n--b--"},
      {"no name", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; filename=\"a\"\r\n\r\n1\r\n--b--"},
      {"unterminated name", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"a\r\n\r\n1\r\n--b--"},
      {"two dispositions", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Disposition: form-data; "
       "name=\"c\"\r\n\r\n1\r\n--b--"},
      {"header without a name", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n: x\r\n\r\n1\r\n--b--"},
      {"folded header", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data;\r\n name=\"a\"\r\n\r\n1\r\n--b--"},
      {"second part cut short", "multipart/form-data; boundary=b",
       ok_part + "--b\r\nContent-Disposition: form-data; name=\"c\"\r\n\r\nhalf"},
  };
  for (const auto& c : cases) {
    MultipartParse parse = parse_multipart(c.content_type, c.body);
    EXPECT_FALSE(parse.ok()) << c.what;
    // No part may be left behind, even if the ones before the fault were sound, as in the last
    // case, where the first part is complete and the second is cut.
    EXPECT_TRUE(parse.parts.empty()) << c.what;
  }
}

}  // namespace
}  // namespace snowy::protocol
