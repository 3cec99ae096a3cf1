/*
 * Makes a small certificate authority and a server certificate signed by it, for use on the local
 * machine, and writes them as PEM files. A call first tries to reuse what the folder holds;
 * otherwise it makes two new keys, builds and signs the authority, then the server certificate,
 * and writes the files last. Certificates are signed after their extensions are added, because the
 * signature covers them. Failures are reported in the result's error text, not thrown.
 */
#include "server/dev_certificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace snowy::server {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
  void operator()(X509* p) const { X509_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Both certificates get this lifetime in the same run, so checking the server's alone is enough to
// decide on renewal.
constexpr long kValidDays = 90;

// The context names issuer and subject because some values are computed from them: "hash" needs
// the subject's public key already set, and "keyid:always" copies the issuer's key identifier, so
// the authority must have received its own first.
bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
  return ok;
}

// Returns a certificate without issuer, extensions or signature, which the caller adds; null when
// any step fails. The key stays the caller's.
Cert new_certificate(EVP_PKEY* key, const char* common_name) {
  Cert cert(X509_new());
  unsigned char serial[16];
  if (!cert || RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  // With the top bit clear the serial number fits its 16 bytes in DER, which would otherwise need
  // a leading zero byte.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  bool ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
  BN_free(bn);
  // Versions count from zero: 2 means version 3, which extensions require.
  ok = ok && X509_set_version(cert.get(), 2) == 1;
  // Starting an hour ago tolerates a client whose clock is somewhat behind.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr;
  ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidDays * 24 * 3600) != nullptr;
  ok = ok && X509_set_pubkey(cert.get(), key) == 1;
  // The name belongs to the certificate, so adding entries changes it in place and it must not be
  // freed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  ok = ok && X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>("snowy-server dev"),
                                        -1, -1, 0) == 1;
  ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                                        0) == 1;
  return ok ? std::move(cert) : nullptr;
}

// Writes through a temporary file and a rename, with the permissions given, so that a reader
// never sees half a file.
bool write_file(const std::filesystem::path& path, const std::string& text, mode_t mode) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  chmod(temporary.c_str(), mode);
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the expression so that the file is closed even after a failed write. It
  // also flushes the buffer, so a full disk may show only here.
  ok = std::fclose(file) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temporary, path, ec);
  return ok && !ec;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string text;
  if (bio != nullptr && PEM_write_bio_X509(bio, cert) == 1) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own memory, so the text is copied before BIO_free.
    text.assign(data, static_cast<std::size_t>(size));
  }
  BIO_free(bio);
  return text;
}

// With no cipher given the key is written unencrypted, which is why its file gets mode 0600.
std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string text;
  if (bio != nullptr &&
      PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    text.assign(data, static_cast<std::size_t>(size));
  }
  BIO_free(bio);
  return text;
}

// The server certificate in `path` is there and stays valid for at least another day.
bool still_valid(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (cert == nullptr) {
    // OpenSSL keeps errors in a queue for each thread; one left here could be taken for the
    // failure of a later call.
    ERR_clear_error();
    return false;
  }
  time_t tomorrow = time(nullptr) + 24 * 3600;
  // X509_cmp_time gives 0 on an error, which counts as not valid and leads to new certificates.
  bool valid = X509_cmp_time(X509_get0_notAfter(cert), &tomorrow) > 0;
  X509_free(cert);
  return valid;
}

}  // namespace

DevCertificate ensure_dev_certificate(const std::string& folder) {
  namespace fs = std::filesystem;
  DevCertificate result;
  const fs::path dir(folder);
  result.ca_file = (dir / "ca.pem").string();
  result.certificate_file = (dir / "server-cert.pem").string();
  result.key_file = (dir / "server-key.pem").string();
  if (fs::exists(result.ca_file) && fs::exists(result.key_file) &&
      still_valid(result.certificate_file))
    return result;

  // The authority's key is not written to a file and is freed on return. Nothing more can be
  // signed with it, so a renewal makes a new authority, and clients must be given the new ca.pem.
  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  Cert ca = ca_key ? new_certificate(ca_key.get(), "snowy-server dev CA") : nullptr;
  // The authority is its own issuer. pathlen:0 lets it sign server certificates but no further
  // authority below it.
  bool ok =
      ca && server_key && X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) == 1 &&
      add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
      add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") &&
      add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") &&
      X509_sign(ca.get(), ca_key.get(), EVP_sha256()) != 0;
  Cert server = ok ? new_certificate(server_key.get(), "127.0.0.1") : nullptr;
  ok = server && X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) == 1 &&
       add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") &&
       add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature") &&
       add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") &&
       add_extension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
       add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") &&
       X509_sign(server.get(), ca_key.get(), EVP_sha256()) != 0;
  if (!ok) {
    ERR_clear_error();
    result.error = "cannot make the development certificates";
    return result;
  }
  std::error_code ec;
  // The error is not looked at here: without the folder, the first write_file fails and reports
  // it.
  fs::create_directories(dir, ec);
  // The key first: a certificate is only taken as valid with its key written beside it.
  if (!write_file(result.key_file, pem_of(server_key.get()), 0600) ||
      !write_file(result.ca_file, pem_of(ca.get()), 0644) ||
      !write_file(result.certificate_file, pem_of(server.get()), 0644))
    result.error = "cannot write the development certificates into " + folder;
  return result;
}

}  // namespace snowy::server
