/*
 * Builds a two-level certificate chain in memory with OpenSSL and hands it out as PEM text.
 * make_test_certificate creates both keys, lets new_certificate fill in the common fields, adds
 * the extensions and signs both certificates with the authority's key; extensions must go in
 * before signing, because the signature covers them. The authority's private key is never exported
 * and is freed on return, so nothing more can be signed by that authority. Helpers report failure
 * as null, false or "", and make_test_certificate turns that into text through the OpenSSL error
 * queue.
 */
#include "sim/stub/test_certificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace snowy::sim {
namespace {

// These deleters let unique_ptr release the OpenSSL objects on every early return below.
struct KeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// Reports the oldest entry of this thread's error queue, normally the root cause, then drops the
// rest so that a later failure does not show a stale reason. With an empty queue the text is just
// `what`.
std::string openssl_error(const char* what) {
  std::string text = what;
  unsigned long code = ERR_get_error();
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return text;
}

// Adds one extension written in OpenSSL's configuration syntax, with `issuer` as the issuing
// certificate (for the authority key identifier).
bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context supplies the keys behind symbolic values: "hash" is computed from the public key
  // of `cert`, and "keyid:always" copies the subject key identifier of `issuer`. The key must
  // therefore be set first, and the issuer must already carry its identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  // X509_add_ext stores a copy, so `ext` is freed here whether or not that worked; -1 appends at
  // the end.
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `key` named `common_name`, not yet signed, with a random serial number.
Cert new_certificate(EVP_PKEY* key, const char* common_name) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  // Sixteen bytes less the sign bit leave 127 random bits, within the 20 octets allowed for a
  // serial. Authorities of different runs share one name, so the random serial keeps their
  // certificates apart.
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  serial[0] &= 0x7f;  // a positive number
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  // The number is written into the certificate's own serial field, so only `bn` needs freeing.
  // From here on the first failure turns `ok` false and skips the later calls, leaving one check
  // at the end.
  bool ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
  BN_free(bn);
  ok = ok && X509_set_version(cert.get(), 2) == 1;  // v3
  // Offsets are seconds from now; starting a day back tolerates a client clock that runs somewhat
  // behind.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) != nullptr;
  ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600) != nullptr;
  ok = ok && X509_set_pubkey(cert.get(), key) == 1;
  // The name belongs to the certificate, so the entries are added in place and nothing is set back
  // or freed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  ok = ok && X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>("Snowy simulator"),
                                        -1, -1, 0) == 1;
  ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                                        0) == 1;
  if (!ok) return nullptr;
  return cert;
}

std::string to_pem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return "";
  char* data = nullptr;
  // `data` points into the BIO's own buffer; the returned string copies it before `bio` is
  // destroyed.
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string key_to_pem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  // With no cipher and no passphrase callback the key is written unencrypted and never prompts.
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return "";
  }
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TestCertificate make_test_certificate() {
  TestCertificate result;
  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  if (!ca_key || !server_key) {
    result.error = openssl_error("cannot make a key");
    return result;
  }

  // Self-signed: the issuer name is its own subject. pathlen:0 lets it sign end certificates but
  // no further authority. The subject key identifier comes before the authority key identifier,
  // which copies it. X509_sign returns the signature's size, so 0 means failure.
  Cert ca = new_certificate(ca_key.get(), "Snowy simulator loopback CA");
  if (!ca || X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) != 1 ||
      !add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      !add_extension(ca.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0) {
    result.error = openssl_error("cannot make the CA certificate");
    return result;
  }

  // Needs the finished authority above for its name, key identifier and signing key. Clients check
  // the address they dialled against the alternative names, hence the IP entry besides the common
  // name.
  Cert server = new_certificate(server_key.get(), "127.0.0.1");
  if (!server || X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) != 1 ||
      !add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
      !add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !add_extension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
      !add_extension(server.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      !add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      X509_sign(server.get(), ca_key.get(), EVP_sha256()) == 0) {
    result.error = openssl_error("cannot make the server certificate");
    return result;
  }

  result.ca_pem = to_pem(ca.get());
  result.cert_pem = to_pem(server.get());
  result.key_pem = key_to_pem(server_key.get());
  // All or nothing: one failed text clears the others, so a result with an error never carries
  // half a set.
  if (result.ca_pem.empty() || result.cert_pem.empty() || result.key_pem.empty()) {
    result = TestCertificate{};
    result.error = openssl_error("cannot write the certificates as PEM");
  }
  return result;
}

std::string write_ca_file(const TestCertificate& certificate, const std::string& folder,
                          std::string& error) {
  std::error_code ec;
  // An existing folder is not an error, and the error_code form reports failures without throwing.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot create " + folder + ": " + ec.message();
    return "";
  }
  std::filesystem::path path = std::filesystem::path(folder) / "entry-stub-ca.pem";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << certificate.ca_pem;
  // Closing before the check flushes buffered bytes, so a full disk is noticed as well as a failed
  // open.
  out.close();
  if (!out) {
    error = "cannot write " + path.string();
    return "";
  }
  return path.string();
}

}  // namespace snowy::sim
