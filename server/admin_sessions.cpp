/*
 * Keeps moderator sessions in the storage and failed logins in memory. The storage sees a
 * session's id only as a hash, and that same hash is the key for saving, finding and deleting, so
 * the plain id must come back from the caller each time. The throttle's records belong to this
 * process alone, behind one mutex, and a restart forgets them.
 */
#include "server/admin_sessions.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "server/picture_check.h"

namespace snowy::server {

std::string random_token() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

// Unequal lengths return at once; the constant time holds for secrets of equal length.
bool same_secret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

AdminSession AdminSessions::open() {
  AdminSession session{random_token(), random_token()};
  const std::int64_t now = now_seconds();
  storage_.save_session(content_hash(session.id),
                        {session.csrf_token,
                         now + std::chrono::duration_cast<std::chrono::seconds>(kLifetime).count()},
                        now);
  return session;
}

std::optional<AdminSession> AdminSessions::find(const std::string& id) {
  // random_token writes 32 bytes as 64 digits, so an id of another length is refused before it is
  // hashed or looked up.
  if (id.size() != 64) return std::nullopt;
  std::optional<StoredSession> stored = storage_.session(content_hash(id), now_seconds());
  if (!stored) return std::nullopt;
  return AdminSession{id, stored->csrf_token};
}

void AdminSessions::close(const std::string& id) { storage_.delete_session(content_hash(id)); }

bool LoginThrottle::may_try(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = records_.find(address);
  return it == records_.end() || now >= it->second.next_try;
}

void LoginThrottle::failed(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Record& record = records_[address];
  // Counting stops at 7, which keeps the shift small: failures 1, 2 and 6 wait 1, 2 and 32
  // seconds, and 7 gives 64, cut to 60.
  record.failures = std::min(record.failures + 1, 7);
  const int wait = std::min(60, 1 << (record.failures - 1));
  record.next_try = now + std::chrono::seconds(wait);
}

void LoginThrottle::succeeded(const std::string& address) {
  std::lock_guard lock(mutex_);
  records_.erase(address);
}

}  // namespace snowy::server
