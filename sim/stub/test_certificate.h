#pragma once

#include <string>

namespace snowy::sim {

// A throwaway certificate authority and a server certificate signed by it, made fresh at run time
// for the loopback stub: the server certificate names 127.0.0.1 (IP) and localhost (DNS) and is
// valid from a day ago for 30 days of real time. Nothing outside the simulator trusts the
// authority; the simulated device trusts it through its CA file.
struct TestCertificate {
  std::string ca_pem;    // the authority's certificate, the CA file's content
  std::string cert_pem;  // the server's certificate
  std::string key_pem;   // the server's private key (unencrypted PKCS#8)
  std::string error;     // empty on success; then the three PEM texts are set

  bool ok() const { return error.empty(); }
};

// Makes a new authority and server certificate (elliptic-curve P-256 keys, SHA-256 signatures).
TestCertificate make_test_certificate();

// Writes `certificate.ca_pem` to `folder`/entry-stub-ca.pem, creating the folder if needed.
// Returns the file's path, or "" with `error` set.
std::string write_ca_file(const TestCertificate& certificate, const std::string& folder,
                          std::string& error);

}  // namespace snowy::sim
