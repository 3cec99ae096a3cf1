// The moderators' pages: login, sessions and tokens, moderation through forms, the exports.

#include <gtest/gtest.h>
#include <png.h>

#include <regex>

#include "protocol/entry_lookup.h"
#include "server/password_hash.h"
#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using namespace snowy::server;

// The password contains spaces, so a request body can only carry it after percent encoding; a new
// password here may hold any characters as long as the callers keep doing that.
constexpr const char* kPassword = "correct horse battery";

// What Set-Cookie set `name` to.
std::string cookie_set(const httplib::Result& res, const std::string& name) {
  // A reply may carry several Set-Cookie headers, so the loop looks at each and takes the first
  // whose text starts with the name and an equals sign. For "snowy_login=ab; Secure" the name has
  // 11 characters and the semicolon is at 14, so 14 - 11 - 1 = 2 characters are cut out: "ab".
  // With no semicolon the length becomes huge and substr stops at the end of the text.
  for (const auto& [key, value] : res->headers)
    if (key == "Set-Cookie" && value.rfind(name + "=", 0) == 0)
      return value.substr(name.size() + 1, value.find(';') - name.size() - 1);
  return "";
}

// Finds the first hidden csrf field by its exact spelling: name before value, double quotes,
// lowercase hex digits. A page that writes the field differently yields "", which is why a test
// checks the token before relying on it.
std::string form_token(const std::string& html) {
  std::smatch m;
  return std::regex_search(html, m, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\"")) ? m[1].str()
                                                                                       : "";
}

// Starts a server whose uploads wait for a moderator and gives the tests the steps of one: log_in
// yields a session, token reads the form token that goes with it, and post sends a form under that
// session. A change needs both values, so the calls have to come in that order.
class Admin : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ServerConfig config = default_config();
    config.moderation = Moderation::before;
    // The server is given just the hash, while log_in sends the plain password. The configuration
    // must be complete before start, which is handed the finished object.
    config.admin_password_hash = hash_password(kPassword, 1000);
    start(config);
  }
  // Returns the reply's body, which the tests use as the entry's number. The status is not looked
  // at here, so a refused upload shows up later, for instance when std::stoll meets text that is
  // no number.
  std::string add(const std::string& name, const std::string& picture) {
    UploadParts parts;
    parts.name = name;
    parts.file = picture;
    return upload(parts)->body;
  }
  // Logs in; the session cookie, or "" with `status` set to the refusal.
  std::string log_in(const std::string& password, int* status = nullptr) {
    // Login takes two requests: the page hands out a cookie and a form token, and the post must
    // bring back both from the same page load.
    auto page = client()->Get("/admin");
    const std::string login_cookie = cookie_set(page, "snowy_login");
    auto reply = client()->Post("/admin/login", {{"Cookie", "snowy_login=" + login_cookie}},
                                "csrf=" + form_token(page->body) + "&password=" +
                                    snowy::protocol::percent_encode_query_value(password),
                                "application/x-www-form-urlencoded");
    if (status) *status = reply->status;
    // A redirect (303) is the mark of success; for another status the cookie is not read, so
    // callers can compare the result with "".
    return reply->status == 303 ? cookie_set(reply, "snowy_admin") : "";
  }
  httplib::Headers with(const std::string& session) {
    return {{"Cookie", "snowy_admin=" + session}};
  }
  httplib::Result post(const std::string& path, const std::string& session,
                       const std::string& form) {
    return client()->Post(path, with(session), form, "application/x-www-form-urlencoded");
  }
  // The login form at the same address has a csrf field too, so a token found here does not prove
  // that the session is valid. Pass a session that log_in returned.
  std::string token(const std::string& session) {
    return form_token(client()->Get("/admin", with(session))->body);
  }
};

TEST_F(Admin, EveryRequestWithoutAValidSessionAndTokenIsRefused) {
  const std::string number = add("雪花号", picture_);
  // The hash of a stored picture makes the two picture addresses below real ones, so that their
  // 403 is about the missing session and not about a missing file.
  const std::string hash = storage_->entry(std::stoll(number))->picture_hash;
  auto login = client()->Get("/admin");
  EXPECT_NE(login->body.find("type=\"password\""), std::string::npos) << "the login page";
  EXPECT_EQ(login->body.find("雪花号"), std::string::npos);
  for (const std::string& path :
       std::vector<std::string>{"/admin/entries.csv", "/admin/audit", "/admin/thumbnails/" + hash,
                                "/admin/pictures/" + hash}) {
    EXPECT_EQ(client()->Get(path)->status, 403) << path;
    // A made-up session value must fare no better than no cookie at all.
    EXPECT_EQ(client()->Get(path, with(std::string(64, 'a')))->status, 403) << path;
  }
  const std::string session = log_in(kPassword);
  ASSERT_NE(session, "");
  const std::string right = token(session);
  ASSERT_NE(right, "");
  const std::string path = "/admin/entries/" + number + "/state";
  // An empty session still sends the cookie, with nothing in it. The form token is the right one,
  // so the session alone decides this refusal.
  EXPECT_EQ(post(path, "", "csrf=" + right + "&action=publish")->status, 403) << "no session";
  EXPECT_EQ(post(path, session, "action=publish")->status, 403) << "no token";
  EXPECT_EQ(post(path, session, "csrf=" + std::string(64, '0') + "&action=publish")->status, 403);
  EXPECT_EQ(post("/admin/entries/" + number + "/map", session, "map=x")->status, 403);
  // Read from storage and not from a page: a refusal that came after the change had been made
  // would be caught here.
  EXPECT_EQ(storage_->entry(std::stoll(number))->state, EntryState::pending) << "nothing changed";
  // The same address and action with both values go through, which shows that the refusals above
  // were not caused by a wrong path or form.
  EXPECT_EQ(post(path, session, "csrf=" + right + "&action=publish")->status, 303);
  EXPECT_EQ(storage_->entry(std::stoll(number))->state, EntryState::published);

  EXPECT_EQ(post("/admin/logout", session, "csrf=" + right)->status, 303);
  // The old cookie and token are sent again by hand, so it is the server that must have ended the
  // session; a browser dropping its cookie would not be enough.
  EXPECT_EQ(post(path, session, "csrf=" + right + "&action=hide")->status, 403)
      << "a closed session is refused";
}

TEST_F(Admin, TheSessionCookieIsSecureHttpOnlyAndStrict) {
  auto page = client()->Get("/admin");
  // Written out instead of calling log_in, which returns the cookie's value and drops the
  // attributes that are checked here.
  auto reply =
      client()->Post("/admin/login", {{"Cookie", "snowy_login=" + cookie_set(page, "snowy_login")}},
                     "csrf=" + form_token(page->body) +
                         "&password=" + snowy::protocol::percent_encode_query_value(kPassword),
                     "application/x-www-form-urlencoded");
  ASSERT_EQ(reply->status, 303);
  const std::string set = reply->get_header_value("Set-Cookie");
  // The leading semicolon and space make each text match as an attribute of the cookie, not as
  // part of its value.
  for (const char* attribute : {"; Secure", "; HttpOnly", "; SameSite=Strict", "; Path=/admin"})
    EXPECT_NE(set.find(attribute), std::string::npos) << set;
  // A login form posted without the login page's own token is refused.
  auto forged = client()->Post("/admin/login",
                               "csrf=" + form_token(page->body) + "&password=" +
                                   snowy::protocol::percent_encode_query_value(kPassword),
                               "application/x-www-form-urlencoded");
  // The form field was filled in from the page; what this post leaves out is the snowy_login
  // cookie that belongs to it.
  EXPECT_EQ(forged->status, 403);
}

TEST_F(Admin, FailedLoginsSlowTheNextAttemptDown) {
  int status = 0;
  EXPECT_EQ(log_in("wrong password", &status), "");
  EXPECT_EQ(status, 403);
  // log_in returns "" for each kind of refusal, so the status is needed to tell a wrong password
  // (403) from an attempt made too early (429). This call must follow the failure at once, or the
  // delay may already be over.
  EXPECT_EQ(log_in(kPassword, &status), "") << "right, but too soon after a failure";
  EXPECT_EQ(status, 429);
  // The delay after a single failure has to end within these 1.1 seconds; a longer one makes the
  // last login fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_NE(log_in(kPassword, &status), "");
}

TEST_F(Admin, ModerationFormsChangeWhatLookupsShowAndAreAudited) {
  const std::string a = add("第一", picture_);
  const std::string b = add("第二", png_picture(30, 30));
  const std::string session = log_in(kPassword);
  const std::string html = client()->Get("/admin", with(session))->body;
  EXPECT_LT(html.find("entry-" + b), html.find("entry-" + a)) << "newest first";
  const std::string t = token(session);
  ASSERT_EQ(
      post("/admin/entries/" + a + "/state", session, "csrf=" + t + "&action=publish")->status,
      303);
  ASSERT_EQ(post("/admin/entries/" + b + "/state", session, "csrf=" + t + "&action=refuse")->status,
            303);
  ASSERT_EQ(
      post("/admin/entries/" + a + "/map", session,
           "csrf=" + t + "&map=" + snowy::protocol::percent_encode_query_value("模擬地圖名稱2"))
          ->status,
      303);
  // An unknown map name is refused with 400, and the lookup below shows that the name set before
  // it is still in place.
  EXPECT_EQ(post("/admin/entries/" + a + "/map", session, "csrf=" + t + "&map=elsewhere")->status,
            400);
  EXPECT_EQ(snowy::protocol::split_reply(lookup(a, true)->body)[1], "模擬地圖名稱2");
  // A lookup without a number finds the published entry; field 5 of its reply is the entry's
  // number, field 1 in the lookup above the map's name.
  EXPECT_EQ(snowy::protocol::split_reply(lookup("")->body)[5], a);
  // A refused entry is answered with ten zeros instead of its fields.
  EXPECT_EQ(lookup(b)->body, "0000000000");

  const std::string audit = client()->Get("/admin/audit", with(session))->body;
  EXPECT_NE(audit.find("refused"), std::string::npos);
  EXPECT_NE(audit.find("模擬地圖名稱2"), std::string::npos);
  EXPECT_NE(audit.find("login"), std::string::npos);

  const std::string found = client()->Get("/admin?q=" + b, with(session))->body;
  EXPECT_NE(found.find("entry-" + b), std::string::npos);
  EXPECT_EQ(found.find("entry-" + a), std::string::npos);
}

TEST_F(Admin, TheCsvForTheJuryDefusesFormulasAndThumbnailsAreSmall) {
  UploadParts parts;
  parts.file = png_picture(600, 300);
  parts.name = "=HYPERLINK(\"http://x\")";
  parts.school = "小学\"一\"";
  const std::string number = upload(parts)->body;
  const std::string session = log_in(kPassword);
  auto csv = client()->Get("/admin/entries.csv", with(session));
  ASSERT_EQ(csv->status, 200);
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  // The state is pending because the fixture turns on moderation before publishing.
  EXPECT_NE(csv->body.find(number + ",pending,"), std::string::npos) << csv->body;
  EXPECT_NE(csv->body.find("\"'=HYPERLINK(\"\"http://x\"\")\""), std::string::npos) << csv->body;
  EXPECT_NE(csv->body.find("\"小学\"\"一\"\"\""), std::string::npos) << csv->body;

  const std::string hash = storage_->entry(std::stoll(number))->picture_hash;
  auto thumb = client()->Get("/admin/thumbnails/" + hash, with(session));
  ASSERT_EQ(thumb->status, 200);
  png_image image{};
  // libpng refuses the structure unless the version is set first. Beginning the read parses the
  // header, which is enough for the size; png_image_free then releases what the read holds.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, thumb->body.data(), thumb->body.size()));
  // The 600 x 300 picture is scaled by one factor: 256 / 600 of 300 rows is 128, so the
  // proportions stay.
  EXPECT_EQ(image.width, 256u);
  EXPECT_EQ(image.height, 128u);
  png_image_free(&image);
  EXPECT_EQ(storage_->thumbnail(hash), thumb->body) << "made once and kept";
}

TEST_F(Admin, PagesEscapeWhatFamiliesTyped) {
  UploadParts parts;
  parts.file = picture_;
  parts.name = "<script>alert(1)</script>";
  upload(parts);
  const std::string session = log_in(kPassword);
  auto page = client()->Get("/admin", with(session));
  EXPECT_EQ(page->body.find("<script>alert"), std::string::npos);
  // Without this check the one above would also pass on a page that left the name out altogether.
  EXPECT_NE(page->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
            std::string::npos);
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
}

}  // namespace
}  // namespace server_test
