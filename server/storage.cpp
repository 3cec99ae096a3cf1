/*
 * Turns a database URL into an open storage and converts entry states to and from their stored
 * names. open_storage checks the URL first, then picks the backend by its prefix, so a malformed
 * URL throws before either backend is called.
 */
#include "server/storage.h"

#include "server/postgres_storage.h"
#include "server/sqlite_storage.h"

namespace snowy::server {
namespace {

// Indexed by the value of EntryState, so the order must follow the enum. These names are stored in
// rows: after a renaming, the SQLite storage would read old rows as refused.
constexpr std::string_view kStateNames[] = {"pending", "published", "refused", "hidden"};

std::string sqlite_path(const std::string& url) {
  std::string rest = url.substr(std::string_view("sqlite:").size());
  if (rest.rfind("//", 0) == 0) rest.erase(0, 2);  // sqlite://relative or sqlite:///absolute
  return rest;
}

bool is_postgres_url(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

}  // namespace

std::string_view state_name(EntryState state) { return kStateNames[static_cast<int>(state)]; }

std::optional<EntryState> state_from_name(std::string_view name) {
  // The bound is the length of kStateNames and must grow with it.
  for (int i = 0; i < 4; ++i)
    if (kStateNames[i] == name) return static_cast<EntryState>(i);
  return std::nullopt;
}

bool is_map_name(std::string_view name) {
  for (std::string_view map : kMapNames)
    if (map == name) return true;
  return false;
}

bool is_database_url(const std::string& url, std::string& why) {
  if (url.rfind("sqlite:", 0) == 0) {
    if (sqlite_path(url).empty()) {
      why = "the database URL " + url + " names no file";
      return false;
    }
    return true;
  }
  if (is_postgres_url(url)) return true;
  why = "the database URL must start with sqlite: or postgresql://";
  return false;
}

std::unique_ptr<Storage> open_storage(const std::string& url) {
  std::string why;
  if (!is_database_url(url, why)) throw StorageError(why);
  if (is_postgres_url(url)) return open_postgres_storage(url);
  // Only the sqlite: form is left here, which is what sqlite_path requires.
  return open_sqlite_storage(sqlite_path(url));
}

}  // namespace snowy::server
