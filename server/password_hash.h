#pragma once
// Moderator passwords are configured only as salted hashes: PBKDF2-HMAC-SHA256, written
// "pbkdf2-sha256$ITERATIONS$SALT$HASH" with salt and hash in hexadecimal.

#include <string>
#include <string_view>

namespace snowy::server {

inline constexpr int kPasswordIterations = 310000;

// A new hash of `password` with a fresh random salt.
std::string hash_password(std::string_view password, int iterations = kPasswordIterations);
// Whether `password` matches `hash`, compared in constant time.
bool verify_password(std::string_view password, std::string_view hash);
// Whether `hash` is well-formed.
bool is_password_hash(std::string_view hash);

}  // namespace snowy::server
