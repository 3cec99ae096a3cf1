#pragma once
// The contest's entry server over HTTPS: uploads, lookups in both reply layouts, pictures by
// content hash, a health check and the moderators' pages.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "server/server_config.h"
#include "server/storage.h"

namespace snowy::server {

class EntryServer {
 public:
  // `storage` is migrated and outlives the server.
  EntryServer(ServerConfig config, Storage& storage);
  ~EntryServer();
  EntryServer(const EntryServer&) = delete;
  EntryServer& operator=(const EntryServer&) = delete;

  // Loads the certificate and binds the listen address; "" or why not. port() is then known.
  std::string bind();
  int port() const;
  // Serves until stop(); requests under way when stop() is called are finished first.
  void run();
  // Stops accepting; may be called from any thread, before or during run().
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A fresh entry number: 5 to 9 digits, drawn uniformly from a cryptographic source, so that
// numbers say nothing of one another.
std::int64_t draw_entry_number();

// The text of the no-entry reply: ten characters and no comma, so that both layouts read it
// as "no entry".
inline constexpr std::string_view kNoEntryReply = "0000000000";

}  // namespace snowy::server
