#pragma once
// The moderators' pages under /admin: plain HTML forms and a little script. A moderator logs in
// with the configured password (checked against its salted hash); the session cookie is Secure,
// HttpOnly and SameSite=Strict; every form carries the session's token, and a request that
// changes anything without a valid session and token is refused. Failed logins slow down the
// next attempt from that address.

#include <memory>
#include <string>

#include "server/admin_sessions.h"
#include "server/server_config.h"
#include "server/storage.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace snowy::server {

class AdminPages {
 public:
  // Both outlive the pages.
  AdminPages(const ServerConfig& config, Storage& storage);
  void install(httplib::Server& http);

 private:
  void page(const httplib::Request& req, httplib::Response& res);
  void login(const httplib::Request& req, httplib::Response& res);
  void logout(const httplib::Request& req, httplib::Response& res);
  void change_state(const httplib::Request& req, httplib::Response& res);
  void change_map(const httplib::Request& req, httplib::Response& res);
  void thumbnail(const httplib::Request& req, httplib::Response& res);
  void picture(const httplib::Request& req, httplib::Response& res);
  void csv(const httplib::Request& req, httplib::Response& res);
  void audit_page(const httplib::Request& req, httplib::Response& res);

  void login_page(httplib::Response& res, const std::string& message, int status);
  // The request's session, or nothing (then `res` holds the refusal).
  std::optional<AdminSession> session_for_reading(const httplib::Request& req,
                                                  httplib::Response& res);
  // As above, and the form's token must be the session's.
  std::optional<AdminSession> session_for_changing(const httplib::Request& req,
                                                   httplib::Response& res);
  std::string actor(const httplib::Request& req) const;
  std::string client(const httplib::Request& req) const;

  const ServerConfig& config_;
  Storage& storage_;
  AdminSessions sessions_;
  LoginThrottle throttle_;
};

}  // namespace snowy::server
