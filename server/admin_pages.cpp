#include "server/admin_pages.h"

#include <httplib.h>

namespace snowy::server {

AdminPages::AdminPages(const ServerConfig& config, Storage& storage)
    : config_(config), storage_(storage) {}

void AdminPages::install(httplib::Server& http) {
  http.Get("/admin", [](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
    res.set_content("The moderators' pages are not available yet.\n", "text/plain; charset=utf-8");
  });
}

}  // namespace snowy::server
