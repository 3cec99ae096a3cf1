#pragma once
// `snowy demo --server URL --ca-file FILE`: the road of one entry against a real entry server
// instead of the loopback stub: the upload and its number, the station's ride screen wearing
// the entry's picture as the server sends it, and the selection screen opening the exhibition
// map that the server names for that number.

#include <iosfwd>
#include <string>

namespace snowy::sim {

struct ServerDemoOptions {
  std::string out_dir = "snowy-demo";  // screenshots and the device's folders
  std::string assets_dir;
  std::string server_url;  // https://HOST:PORT
  std::string ca_file;     // the authority the device trusts for it ("" = the system store)
  std::string partner_page_1, partner_page_2;
  std::ostream* out = nullptr;  // nullptr = standard output
  std::ostream* err = nullptr;  // nullptr = standard error
};

// 0 when every step went as told, 1 when the app did something else (said in the story), 2 when
// the device could not be set up.
int run_server_demo(const ServerDemoOptions& options);

}  // namespace snowy::sim
