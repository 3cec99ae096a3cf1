/*
 * Serves the moderation pages under /admin: login, the entry list with its search, changes of
 * state and map, pictures, a CSV export and the audit log. install ties each route to a method,
 * and those that show or change entries first look up the session named by the cookie. Changes
 * also need the session's csrf token, which hidden_token puts into the forms. Login has a token of
 * its own, since no session exists yet. A successful change answers with a redirect to /admin,
 * where page builds the list anew from storage_.
 */
#include "server/admin_pages.h"

#include <httplib.h>

#include <ctime>

#include "server/client_address.h"
#include "server/entries_csv.h"
#include "server/password_hash.h"
#include "server/picture_check.h"

namespace snowy::server {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kSessionCookie = "snowy_admin";
constexpr const char* kLoginCookie = "snowy_login";

// Served as a file of its own because the policy in secure_headers refuses inline styles.
// entry_row uses state_name as the row's class, so the state selectors here must match those
// names.
const char* const kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#223}"
    "table{border-collapse:collapse;width:100%}td,th{border-bottom:1px solid #ccd;padding:.3em;"
    "text-align:left;vertical-align:middle}img{max-width:96px;max-height:96px}"
    ".pending{background:#fff8e0}.refused{background:#fde8e8;color:#866}.hidden{color:#888}"
    "form.inline{display:inline}header{display:flex;gap:1em;align-items:center;flex-wrap:wrap}"
    ".message{color:#a00}";

// Asks before refusing, and sends a map change as soon as it is picked.
const char* const kScript =
    "document.addEventListener('DOMContentLoaded',function(){"
    "document.querySelectorAll('form.refuse').forEach(function(f){"
    "f.addEventListener('submit',function(e){"
    "if(f.dataset.confirm!=='no'&&!window.confirm('Refuse entry '+f.dataset.number+'?'))"
    "e.preventDefault();});});"
    "document.querySelectorAll('select.map').forEach(function(s){"
    "s.addEventListener('change',function(){s.form.submit();});});});";

// Quotes are replaced as well, so the result fits inside attribute values and not just between
// tags. Each character is handled once, so the '&' of an added "&lt;" is not escaped again.
std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Splits the header at ';' and strips leading spaces: in "a=1; snowy_admin=xyz" the second item
// gives "xyz". The first match wins, and a missing cookie gives "", the same as an empty one.
std::string cookie(const httplib::Request& req, const std::string& name) {
  const std::string header = req.get_header_value("Cookie");
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(start, end - start);
    item.erase(0, item.find_first_not_of(' '));
    // The "=" is part of the comparison, so a longer cookie name with the same beginning does not
    // match.
    if (item.rfind(name + "=", 0) == 0) return item.substr(name.size() + 1);
    start = end + 1;
  }
  return "";
}

// Pages that hold children's names are never cached and never framed; scripts and styles come
// from this server only.
void secure_headers(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; img-src 'self'; style-src 'self'; script-src 'self'; "
                 "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
}

// A max_age of 0 makes the browser drop the cookie, which is how logout clears it. With
// SameSite=Strict the browser leaves the cookie out of requests that other sites start.
std::string set_cookie(const char* name, const std::string& value, int max_age) {
  return std::string(name) + "=" + value + "; Path=/admin; Max-Age=" + std::to_string(max_age) +
         "; Secure; HttpOnly; SameSite=Strict";
}

// 303 makes the browser fetch /admin with GET after a POST, so reloading the page does not send
// the form again.
void redirect_home(httplib::Response& res) {
  res.status = 303;
  res.set_header("Location", "/admin");
}

void forbidden(httplib::Response& res) {
  res.status = 403;
  res.set_content("Forbidden: log in again.\n", "text/plain; charset=utf-8");
}

// Takes seconds since the Unix epoch: 0 gives "1970-01-01 00:00 UTC".
std::string utc_time(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

// Leaves the body element open: the caller adds the content and the closing tags.
std::string head(const std::string& title) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
         escape(title) +
         "</title><link rel=\"stylesheet\" href=\"/admin/admin.css\">"
         "<script src=\"/admin/admin.js\"></script></head><body>";
}

// The field must be called "csrf", the name that session_for_changing reads. A form that posts a
// change without it gets a 403.
std::string hidden_token(const AdminSession& session) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + session.csrf_token + "\">";
}

// The buttons an entry in `state` offers: what each does and the state it leads to.
struct Action {
  // Sent back as the form's "action" value, and also used as the form's class and in the button's
  // id. kScript finds the forms to confirm by the class "refuse", so renaming that action means
  // changing the script too.
  const char* name;
  const char* label;
  EntryState to;
};
// Publish and restore lead to the same state; they differ in the label and in the state that
// offers them.
constexpr Action kActions[] = {{"publish", "Publish", EntryState::published},
                               {"refuse", "Refuse", EntryState::refused},
                               {"hide", "Hide", EntryState::hidden},
                               {"restore", "Restore", EntryState::published}};

bool offered(const Action& action, EntryState state) {
  const std::string_view name = action.name;
  switch (state) {
    case EntryState::pending:
      return name == "publish" || name == "refuse";
    case EntryState::published:
      return name == "hide" || name == "refuse";
    case EntryState::hidden:
      return name == "restore" || name == "refuse";
    case EntryState::refused:
      return name == "publish";
  }
  // The switch has no default, so a compiler can warn when a new EntryState is not handled. Such a
  // value would offer no buttons.
  return false;
}

// The contestant's texts go through escape, so markup typed into a name appears as plain text in
// the list.
std::string entry_row(const Entry& e, const AdminSession& session) {
  const std::string number = std::to_string(e.number);
  std::string row = "<tr id=\"entry-" + number + "\" class=\"" + std::string(state_name(e.state)) +
                    "\"><td><img alt=\"entry " + number + "\" src=\"/admin/thumbnails/" +
                    e.picture_hash + "\"></td><td class=\"number\">" + number + "</td><td>" +
                    escape(e.texts.name) + "<br><small>" + escape(e.texts.introduction) +
                    "</small></td><td>" + escape(e.texts.user_name) + "<br><small>" +
                    escape(e.texts.school) + ", " + escape(e.texts.age) +
                    "</small></td><td class=\"state\">" + std::string(state_name(e.state)) +
                    "</td><td>" + utc_time(e.created_at) + "</td><td>";
  for (const Action& action : kActions) {
    if (!offered(action, e.state)) continue;
    const std::string name = action.name;
    // Each button has a form of its own, so one click sends one action for one entry. data-number
    // supplies the number in the script's question before a refusal.
    row += "<form class=\"inline " + name + "\" data-number=\"" + number +
           "\" method=\"post\" action=\"/admin/entries/" + number + "/state\">" +
           hidden_token(session) + "<input type=\"hidden\" name=\"action\" value=\"" + name +
           "\"><button name=\"do\" id=\"" + name + "-" + number + "\">" + action.label +
           "</button></form> ";
  }
  row += "</td><td><form method=\"post\" action=\"/admin/entries/" + number + "/map\">" +
         hidden_token(session) + "<select class=\"map\" name=\"map\" id=\"map-" + number + "\">";
  // The options have no value attribute, so the browser sends their text, and change_map receives
  // the map name itself.
  for (std::string_view map : kMapNames) {
    row += "<option" + std::string(map == e.map ? " selected" : "") + ">" +
           escape(std::string(map)) + "</option>";
  }
  // With scripts on, picking a map submits the form; the button is there for browsers without
  // them.
  row += "</select><noscript><button>Change</button></noscript></form></td></tr>";
  return row;
}

// Twelve digits at most keep std::stoll within range, as 999999999999 fits easily in 64 bits. It
// throws on text without digits, so the routes that lead here must capture digits only.
std::optional<std::int64_t> number_in_path(const httplib::Request& req) {
  const std::string text = req.matches[1];
  if (text.empty() || text.size() > 12) return std::nullopt;
  return std::stoll(text);
}

}  // namespace

AdminPages::AdminPages(const ServerConfig& config, Storage& storage)
    : config_(config), storage_(storage), sessions_(storage) {}

// There is a single moderator password, so the address is what tells one moderator from another in
// the audit log.
std::string AdminPages::actor(const httplib::Request& req) const {
  return "moderator from " + client(req);
}

// Behind a proxy, remote_addr is the proxy's own address, so the forwarded header and the list of
// trusted proxies are passed along. The result is also the key under which login counts failures.
std::string AdminPages::client(const httplib::Request& req) const {
  return client_address(req.remote_addr, req.get_header_value("X-Forwarded-For"),
                        config_.trusted_proxies);
}

// Puts one fresh token into both the cookie and the form, and login accepts the form only if the
// two agree. Another site can make a browser post here but cannot read the cookie to fill in the
// field. The cookie lasts 3600 seconds, so a form left open for more than an hour is refused.
void AdminPages::login_page(httplib::Response& res, const std::string& message, int status) {
  secure_headers(res);
  const std::string token = random_token();
  res.set_header("Set-Cookie", set_cookie(kLoginCookie, token, 3600));
  res.status = status;
  res.set_content(head("Snowy Express moderation") +
                      "<h1>Snowy Express moderation</h1>"
                      "<form method=\"post\" action=\"/admin/login\">"
                      "<input type=\"hidden\" name=\"csrf\" value=\"" +
                      token +
                      "\"><label>Password <input type=\"password\" name=\"password\" "
                      "id=\"password\" autocomplete=\"current-password\" autofocus></label> "
                      "<button id=\"login\">Log in</button></form>" +
                      (message.empty() ? "" : "<p class=\"message\">" + escape(message) + "</p>") +
                      "</body></html>",
                  kHtml);
}

// On failure the 403 reply is already written, so the caller must return without touching res.
std::optional<AdminSession> AdminPages::session_for_reading(const httplib::Request& req,
                                                            httplib::Response& res) {
  std::optional<AdminSession> session = sessions_.find(cookie(req, kSessionCookie));
  if (!session) forbidden(res);
  return session;
}

// Asks for the form's token besides the cookie, because a browser attaches cookies by itself while
// the token comes from a page served here. As with session_for_reading, an empty result means that
// the reply is complete.
std::optional<AdminSession> AdminPages::session_for_changing(const httplib::Request& req,
                                                             httplib::Response& res) {
  std::optional<AdminSession> session = sessions_.find(cookie(req, kSessionCookie));
  if (!session || !same_secret(req.get_param_value("csrf"), session->csrf_token)) {
    forbidden(res);
    return std::nullopt;
  }
  return session;
}

void AdminPages::page(const httplib::Request& req, httplib::Response& res) {
  // Without a password hash no login could succeed, so the page says what is missing instead of
  // showing a form.
  if (config_.admin_password_hash.empty()) {
    secure_headers(res);
    res.status = 503;
    res.set_content("No moderator password is configured (admin_password_hash).\n",
                    "text/plain; charset=utf-8");
    return;
  }
  std::optional<AdminSession> session = sessions_.find(cookie(req, kSessionCookie));
  // The login form appears under the same address as the list, so the redirect after a login leads
  // straight to the entries.
  if (!session) return login_page(res, "", 200);
  EntryQuery query;
  query.text = req.get_param_value("q");
  query.state = state_from_name(req.get_param_value("state"));
  query.limit = 200;
  std::vector<Entry> entries = storage_.find_entries(query);
  std::string html =
      head("Snowy Express moderation") +
      "<header><h1>Entries</h1><form method=\"get\" action=\"/admin\">"
      "<input name=\"q\" id=\"search\" placeholder=\"number, name or school\" value=\"" +
      escape(query.text) +
      "\"><select name=\"state\" id=\"state-filter\">"
      "<option value=\"\">all</option>";
  // These options also send their text, so state_from_name has to understand the names that
  // state_name gives. The chosen filter stays selected in the new page.
  for (EntryState s :
       {EntryState::pending, EntryState::published, EntryState::hidden, EntryState::refused}) {
    const std::string name(state_name(s));
    html += "<option" + std::string(query.state == s ? " selected" : "") + ">" + name + "</option>";
  }
  html +=
      "</select> <button id=\"find\">Search</button></form>"
      "<a href=\"/admin/entries.csv\" id=\"csv\">CSV for the jury</a>"
      "<a href=\"/admin/audit\" id=\"audit\">Audit log</a>"
      "<form class=\"inline\" method=\"post\" action=\"/admin/logout\">" +
      hidden_token(*session) + "<button id=\"logout\">Log out</button></form></header>";
  // Counts the rows fetched for this page, for which the query sets a limit of 200.
  html += "<p>" + std::to_string(entries.size()) +
          " entries, newest first. Pending entries are seen by their families only; refused "
          "and hidden ones by nobody.</p><table id=\"queue\"><tr><th>Picture</th><th>Number</th>"
          "<th>Entry</th><th>Contestant</th><th>State</th><th>Uploaded</th><th>Moderation</th>"
          "<th>Exhibition map</th></tr>";
  for (const Entry& e : entries) html += entry_row(e, *session);
  html += "</table></body></html>";
  secure_headers(res);
  res.set_content(html, kHtml);
}

// The checks run in a fixed order: form token, throttle, password. Only a wrong password counts as
// a failure; a bad token is turned away before the throttle is asked.
void AdminPages::login(const httplib::Request& req, httplib::Response& res) {
  const std::string form_token = req.get_param_value("csrf");
  // A missing field and a missing cookie both read as "", and would match each other without the
  // test for an empty token.
  if (form_token.empty() || !same_secret(form_token, cookie(req, kLoginCookie))) {
    forbidden(res);
    return;
  }
  // Asked before the password is checked, so during the wait even the right password is refused
  // and no hash is computed.
  if (!throttle_.may_try(client(req)))
    return login_page(res, "Too many failed logins: wait a minute and try again.", 429);
  // The empty hash is tested first, so verify_password is not called without one.
  if (config_.admin_password_hash.empty() ||
      !verify_password(req.get_param_value("password"), config_.admin_password_hash)) {
    throttle_.failed(client(req));
    // The new form comes with a new token and cookie, so the next attempt can pass the token
    // check.
    return login_page(res, "That password is not right.", 403);
  }
  throttle_.succeeded(client(req));
  AdminSession session = sessions_.open();
  // Entry number 0 means that the record concerns no entry; audit_page leaves that cell blank.
  storage_.audit({0, actor(req), "login", 0, ""});
  // The cookie's age comes from AdminSessions::kLifetime, so a changed lifetime reaches the
  // browser without an edit here.
  res.set_header(
      "Set-Cookie",
      set_cookie(kSessionCookie, session.id,
                 static_cast<int>(std::chrono::seconds(AdminSessions::kLifetime).count())));
  redirect_home(res);
}

// Needs the form's token like any other change, so a link or form on another site cannot log a
// moderator out.
void AdminPages::logout(const httplib::Request& req, httplib::Response& res) {
  std::optional<AdminSession> session = session_for_changing(req, res);
  if (!session) return;
  sessions_.close(session->id);
  res.set_header("Set-Cookie", set_cookie(kSessionCookie, "", 0));
  redirect_home(res);
}

// Finds the posted action in kActions and applies the state it leads to: "restore" posted for
// entry 12 sets that entry to published. The actor is handed to storage_ with the change.
void AdminPages::change_state(const httplib::Request& req, httplib::Response& res) {
  if (!session_for_changing(req, res)) return;
  std::optional<std::int64_t> number = number_in_path(req);
  const std::string action = req.get_param_value("action");
  for (const Action& a : kActions) {
    // An unusable number skips every action, so it ends in the same 400 as an unknown action.
    if (action != a.name || !number) continue;
    if (!storage_.set_state(*number, a.to, actor(req))) {
      res.status = 404;
      res.set_content("No entry has that number.\n", "text/plain; charset=utf-8");
      return;
    }
    return redirect_home(res);
  }
  res.status = 400;
  res.set_content("Unknown action.\n", "text/plain; charset=utf-8");
}

void AdminPages::change_map(const httplib::Request& req, httplib::Response& res) {
  if (!session_for_changing(req, res)) return;
  std::optional<std::int64_t> number = number_in_path(req);
  const std::string map = req.get_param_value("map");
  // The name comes from the request and need not be one of the listed options, so it is checked
  // before it reaches storage_.
  if (!number || !is_map_name(map)) {
    res.status = 400;
    res.set_content("Unknown map.\n", "text/plain; charset=utf-8");
    return;
  }
  if (!storage_.set_map(*number, map, actor(req))) {
    res.status = 404;
    return;
  }
  redirect_home(res);
}

// Looks for a stored thumbnail first, and reads and shrinks the full picture only when there is
// none. The first view of an entry therefore costs more than later ones.
void AdminPages::thumbnail(const httplib::Request& req, httplib::Response& res) {
  if (!session_for_reading(req, res)) return;
  const std::string hash = req.matches[1];
  std::optional<std::string> small = storage_.thumbnail(hash);
  if (!small) {
    std::optional<Picture> picture = storage_.picture(hash, true);
    if (!picture) {
      res.status = 404;
      return;
    }
    small = make_thumbnail(picture->bytes);  // made once, then kept beside the picture
    // An empty result means that no thumbnail could be made. Nothing is stored then, so the next
    // request tries again.
    if (small->empty()) {
      res.status = 404;
      return;
    }
    storage_.store_thumbnail(hash, *small);
  }
  // The list is loaded again after each change, so the browser may keep thumbnails for a day
  // (86400 seconds). "private" keeps them out of shared caches.
  res.set_header("Cache-Control", "private, max-age=86400");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(*small, "image/png");
}

void AdminPages::picture(const httplib::Request& req, httplib::Response& res) {
  if (!session_for_reading(req, res)) return;
  std::optional<Picture> picture = storage_.picture(req.matches[1].str(), true);
  if (!picture) {
    res.status = 404;
    return;
  }
  res.set_header("Cache-Control", "private, no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  // The bytes are moved to avoid copying a whole picture, so picture->bytes must not be used after
  // this.
  res.set_content(std::move(picture->bytes), picture->content_type.c_str());
}

void AdminPages::csv(const httplib::Request& req, httplib::Response& res) {
  if (!session_for_reading(req, res)) return;
  EntryQuery query;
  // Set far above the list page's 200, so that the export is not cut to one page.
  query.limit = 1000000;
  std::vector<Entry> entries = storage_.find_entries(query);
  secure_headers(res);
  // Makes the browser save the reply under this name instead of showing it.
  res.set_header("Content-Disposition", "attachment; filename=\"entries.csv\"");
  res.set_content(entries_csv(entries), "text/csv; charset=utf-8");
}

void AdminPages::audit_page(const httplib::Request& req, httplib::Response& res) {
  if (!session_for_reading(req, res)) return;
  std::string html = head("Audit log") +
                     "<header><h1>Audit log</h1><a href=\"/admin\">Entries</a></header>"
                     "<table id=\"audit-log\"><tr><th>When</th><th>Who</th><th>What</th>"
                     "<th>Entry</th><th>To</th></tr>";
  // Actor, action and detail are stored text, so they are escaped like the entries' texts.
  for (const AuditRecord& r : storage_.audit_log(500))
    html += "<tr><td>" + utc_time(r.at) + "</td><td>" + escape(r.actor) + "</td><td>" +
            escape(r.action) + "</td><td>" + (r.number ? std::to_string(r.number) : "") +
            "</td><td>" + escape(r.detail) + "</td></tr>";
  html += "</table></body></html>";
  secure_headers(res);
  res.set_content(html, kHtml);
}

// The handlers keep a pointer to this object, so it must outlive the server's use of them.
void AdminPages::install(httplib::Server& http) {
  using Handler = void (AdminPages::*)(const httplib::Request&, httplib::Response&);
  // Wraps a member function into the plain callable that httplib expects, so each route below
  // needs just a method's address.
  auto bind = [this](Handler handler) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      (this->*handler)(req, res);
    };
  };
  http.Get("/admin", bind(&AdminPages::page));
  http.Get("/admin/", bind(&AdminPages::page));
  http.Post("/admin/login", bind(&AdminPages::login));
  http.Post("/admin/logout", bind(&AdminPages::logout));
  // The captured group is what number_in_path reads as matches[1]; its limit of 12 digits agrees
  // with the check there.
  http.Post(R"(/admin/entries/(\d{1,12})/state)", bind(&AdminPages::change_state));
  http.Post(R"(/admin/entries/(\d{1,12})/map)", bind(&AdminPages::change_map));
  // Only 64 lower-case hex digits match, so no slash or dot from the address reaches the storage
  // lookup.
  http.Get("/admin/thumbnails/([0-9a-f]{64})", bind(&AdminPages::thumbnail));
  http.Get("/admin/pictures/([0-9a-f]{64})", bind(&AdminPages::picture));
  http.Get("/admin/entries.csv", bind(&AdminPages::csv));
  http.Get("/admin/audit", bind(&AdminPages::audit_page));
  // Needs no session, because the login page uses the style and the script too. Both are fixed
  // texts without entry data, so any cache may keep them for an hour.
  http.Get("/admin/admin.css", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "public, max-age=3600");
    res.set_content(kStyle, "text/css; charset=utf-8");
  });
  http.Get("/admin/admin.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "public, max-age=3600");
    res.set_content(kScript, "text/javascript; charset=utf-8");
  });
}

}  // namespace snowy::server
