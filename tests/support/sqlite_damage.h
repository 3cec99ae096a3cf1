#pragma once
// Damage done on purpose to real SQLite files, as a failing disk or another process might.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/services/files.h"

namespace snowy::testing {

inline std::size_t page_size_of(const std::string& path) {
  std::string bytes = read_text(path).text;
  if (bytes.size() < 100) return 0;
  std::size_t size = static_cast<uint8_t>(bytes[16]) << 8 | static_cast<uint8_t>(bytes[17]);
  return size == 1 ? 65536 : size;
}

// Overwrites page `page` (counting from 1) of the database file in place, as a failing disk
// might; its first bytes become an impossible b-tree page type and overflow link.
inline void damage_page(const std::string& path, std::size_t page) {
  std::size_t page_size = page_size_of(path);
  ASSERT_NE(page_size, 0u);
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  std::string garbage(page_size, '\xA5');
  ASSERT_EQ(
      ::pwrite(fd, garbage.data(), garbage.size(), static_cast<off_t>((page - 1) * page_size)),
      static_cast<ssize_t>(page_size));
  ::close(fd);
}

// A second connection to the file, as another process would hold.
class RawConnection {
 public:
  explicit RawConnection(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~RawConnection() { sqlite3_close(db_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  void exec(const char* sql) {
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

// Moves the store's log into the file, damages those pages there, then commits a change to the
// header page only, which makes the open store drop what it had cached: its next reads meet the
// damage.
inline void damage_under_an_open_store(const std::string& path,
                                       std::initializer_list<std::size_t> pages) {
  RawConnection other(path);
  other.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  for (std::size_t page : pages) damage_page(path, page);
  other.exec("PRAGMA user_version = 7");
}

}  // namespace snowy::testing
