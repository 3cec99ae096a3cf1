/*
 * Makes throwaway certificates and has OpenSSL judge the result: PEM text goes through parse into
 * owning Cert handles, which verifies borrows to build a chain against one chosen authority.
 * Making two sets shows that a server certificate is tied to its own authority. The other test
 * works on disk, comparing the written authority file with the PEM in memory.
 */
#include "sim/stub/test_certificate.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace snowy::sim {
namespace {

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
using Cert = std::unique_ptr<X509, X509Free>;

// The BIO reads the string in place, but the decoded certificate owns its data and outlives it.
// Text that does not decode gives an empty Cert, so callers check before use.
Cert parse(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  Cert cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return cert;
}

// Whether `server` verifies for TLS server use against `ca` as the only trust anchor.
bool verifies(X509* server, X509* ca) {
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, ca);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  // The null offers no intermediate certificates, so ca itself must have signed the server
  // certificate.
  X509_STORE_CTX_init(ctx, store, server, nullptr);
  X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
  // Errors can come back negative, so only exactly 1 counts as verified.
  bool ok = X509_verify_cert(ctx) == 1;
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  return ok;
}

TEST(TestCertificate, ServerCertificateChainsToItsOwnFreshAuthorityAndNamesTheLoopback) {
  TestCertificate first = make_test_certificate();
  TestCertificate second = make_test_certificate();
  ASSERT_TRUE(first.ok()) << first.error;
  ASSERT_TRUE(second.ok()) << second.error;
  Cert ca = parse(first.ca_pem);
  Cert server = parse(first.cert_pem);
  Cert other_ca = parse(second.ca_pem);
  ASSERT_TRUE(ca && server && other_ca);

  EXPECT_TRUE(verifies(server.get(), ca.get()));
  EXPECT_FALSE(verifies(server.get(), other_ca.get())) << "each authority must be a new one";
  EXPECT_EQ(X509_check_ca(ca.get()), 1);
  EXPECT_EQ(X509_check_ca(server.get()), 0);
  EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_host(server.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_NE(X509_check_host(server.get(), "example.org", 0, 0, nullptr), 1);
  EXPECT_NE(X509_check_ip_asc(server.get(), "127.0.0.2", 0), 1);

  BIO* key_bio = BIO_new_mem_buf(first.key_pem.data(), static_cast<int>(first.key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(X509_check_private_key(server.get(), key), 1);
  EVP_PKEY_free(key);
}

TEST(TestCertificate, CaFileHoldsTheAuthorityOrSaysWhyNot) {
  std::string dir = (std::filesystem::temp_directory_path() / "snowy-cert-XXXXXX").string();
  // mkdtemp replaces the six X in place, so from here dir names the real folder.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  TestCertificate certificate = make_test_certificate();
  ASSERT_TRUE(certificate.ok());

  std::string error;
  std::string path = write_ca_file(certificate, dir + "/new/folder", error);
  ASSERT_NE(path, "") << error;
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), certificate.ca_pem);

  // A regular file cannot have a folder beneath it, so this path fails even for root, whom
  // permissions would not stop.
  std::ofstream(dir + "/plain") << "x";
  EXPECT_EQ(write_ca_file(certificate, dir + "/plain/sub", error), "");
  EXPECT_NE(error, "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace snowy::sim
