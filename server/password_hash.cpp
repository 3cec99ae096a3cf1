/*
 * Makes and checks salted password hashes kept as one text of four parts separated by $.
 * hash_password draws a salt, derives the hash and writes the text; verify_password reads it back
 * through parse and derives again with the salt and iteration count found there, so changing the
 * default count leaves existing hashes usable. is_password_hash runs the same parse, so what it
 * accepts verify_password can read.
 */
#include "server/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace snowy::server {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
// The size for new hashes only; parse accepts any salt of 8 bytes or more.
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 15];
  }
  return hex;
}

// Gives nothing for an empty text, an odd number of digits or a character that is not hexadecimal.
// Upper-case digits are accepted too.
std::optional<std::vector<unsigned char>> from_hex(std::string_view hex) {
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto [ptr, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, bytes[i], 16);
    // from_chars stops at a bad character without an error once it has read a digit: "1g" would
    // pass as 1 if the end pointer were not checked.
    if (ec != std::errc() || ptr != hex.data() + 2 * i + 2) return std::nullopt;
  }
  return bytes;
}

struct Parsed {
  int iterations = 0;
  std::vector<unsigned char> salt, hash;
};

std::optional<Parsed> parse(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final part, which no $ follows, is
  // stored as well.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '$') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
  Parsed parsed;
  auto [ptr, ec] =
      std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), parsed.iterations);
  // The upper bound caps the time one password check can take; a negative count falls to the lower
  // one.
  if (ec != std::errc() || ptr != parts[1].data() + parts[1].size() || parsed.iterations < 1000 ||
      parsed.iterations > 10000000)
    return std::nullopt;
  auto salt = from_hex(parts[2]);
  auto hash = from_hex(parts[3]);
  if (!salt || !hash || salt->size() < 8 || hash->size() != kHashBytes) return std::nullopt;
  parsed.salt = std::move(*salt);
  parsed.hash = std::move(*hash);
  return parsed;
}

// Throws when the library fails, so an unfilled buffer is never returned as a hash.
std::vector<unsigned char> derive(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations) {
  std::vector<unsigned char> out(kHashBytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()), out.data()) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return out;
}

}  // namespace

std::string hash_password(std::string_view password, int iterations) {
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw std::runtime_error("no random bytes for a salt");
  std::vector<unsigned char> hash = derive(password, salt, iterations);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
         to_hex(salt.data(), salt.size()) + "$" + to_hex(hash.data(), hash.size());
}

bool verify_password(std::string_view password, std::string_view hash) {
  std::optional<Parsed> parsed = parse(hash);
  if (!parsed) return false;
  std::vector<unsigned char> derived = derive(password, parsed->salt, parsed->iterations);
  // parse has already required a stored hash of kHashBytes, so the comparison stays inside both
  // buffers.
  return CRYPTO_memcmp(derived.data(), parsed->hash.data(), kHashBytes) == 0;
}

bool is_password_hash(std::string_view hash) { return parse(hash).has_value(); }

}  // namespace snowy::server
