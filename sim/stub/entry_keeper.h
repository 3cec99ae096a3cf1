#pragma once
// EntryKeeper: the memory of a loopback stand-in of the entry server. It keeps every upload it
// is sent (the form's texts and the picture) under a number of its own, counting from 1, and
// answers a lookup of that number with what was uploaded, and a fetch of the picture address it
// gave with the picture. Requests it knows nothing about are left to the stub's rules.
//
// Thread-safe: the stub calls it from its connection threads.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "sim/stub/entry_stub.h"

namespace snowy::sim {

class EntryKeeper {
 public:
  // `server`: host and port the pictures are fetched from, as in "127.0.0.1:4433".
  explicit EntryKeeper(std::string server) : server_(std::move(server)) {}

  // The stub's responder: an answer for an upload, a lookup of a kept number or a kept picture.
  std::optional<StubAnswer> answer(const StubRequest& request);

  std::size_t kept_count() const;

 private:
  struct KeptEntry {
    std::string name, introduction, contestant, school;
    std::string picture, picture_type;
  };
  std::optional<StubAnswer> keep_upload(const StubRequest& request);
  std::string picture_path(const std::string& number) const;

  const std::string server_;
  mutable std::mutex mutex_;
  std::map<std::string, KeptEntry> entries_;  // by entry number
  int last_number_ = 0;
};

}  // namespace snowy::sim
