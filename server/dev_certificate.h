#pragma once
// The certificates of the try-it mode: an authority of its own and a server certificate it
// signed for 127.0.0.1 and localhost, kept in a folder so that the app's CA file stays valid
// from one start to the next.

#include <string>

namespace snowy::server {

struct DevCertificate {
  std::string ca_file;           // the authority's certificate: the file to hand the app
  std::string certificate_file;  // the server's certificate
  std::string key_file;          // its private key, readable by the owner only
  std::string error;             // "" on success
};

// Uses the files in `folder` when they are there and valid for another day; makes new ones
// otherwise (P-256 keys, SHA-256 signatures, valid for 90 days).
DevCertificate ensure_dev_certificate(const std::string& folder);

}  // namespace snowy::server
