#pragma once
// The moderators' pages under /admin.

#include "server/server_config.h"
#include "server/storage.h"

namespace httplib {
class Server;
}

namespace snowy::server {

class AdminPages {
 public:
  AdminPages(const ServerConfig& config, Storage& storage);
  void install(httplib::Server& http);

 private:
  const ServerConfig& config_;
  Storage& storage_;
};

}  // namespace snowy::server
