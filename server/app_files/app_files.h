#pragma once
// AppFiles: the built web app (a folder: index.html, the one-thread program snowy.js, .wasm and
// .data, the threaded one snowy-threads.*, the web manifest, the service worker, and a .br and a
// .gz twin of each large file) as replies to GET and HEAD requests under one mount path (the
// entry server mounts it at /app/). Standard library only, so that any HTTP server can hand its
// requests here.
//
//   - Only plain names below the folder are served: no "..", no hidden names, no backslashes, no
//     control characters; anything else is 404, as is a folder.
//   - Content types by extension (application/wasm for the program: browsers compile it while it
//     downloads only with that type); unknown extensions are application/octet-stream.
//   - A file with a .br or .gz twin is sent compressed to a client that accepts the coding
//     (Content-Encoding: br, else gzip; brotli is preferred, being the smaller); Vary:
//     Accept-Encoding either way. A reply with a Content-Encoding is already compressed: the HTTP
//     server must send its body as it is (see send_app_file in the servers).
//   - Every reply carries an ETag (size and modification time) and Cache-Control: no-cache, so a
//     phone keeps the files and asks only whether they changed (304 when not); the service
//     worker keeps them for starting without a network.
//   - X-Content-Type-Options: nosniff on every reply, and the headers that make the page cross-
//     origin isolated (Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy:
//     require-corp), so that it may run the threaded program; Cross-Origin-Resource-Policy:
//     same-origin keeps the app's files to its own page.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace snowy::server {

struct AppFileReply {
  int status = 404;
  std::string body;                                          // empty for 304, 404 and HEAD
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included

  // The value of a header of this reply ("" without it).
  std::string header(std::string_view name) const;
};

class AppFiles {
 public:
  explicit AppFiles(std::string folder) : folder_(std::move(folder)) {}

  // `path` is what follows the mount ("" and "index.html" are the page); `accept_encoding` and
  // `if_none_match` are the request's headers ("" when absent). `head` leaves the body out.
  AppFileReply get(std::string_view path, std::string_view accept_encoding,
                   std::string_view if_none_match = "", bool head = false) const;

  // The content type of a file name, by its extension.
  static std::string content_type(std::string_view name);
  // True for a relative path of plain names: [A-Za-z0-9._-] parts separated by '/', none empty
  // or starting with '.'.
  static bool is_plain_path(std::string_view path);
  // The q an Accept-Encoding value gives a content coding: its own entry's, else that of "*",
  // else 0 (so "gzip;q=0, *" refuses gzip; "x-gzip" is gzip).
  static double acceptance(std::string_view accept_encoding, std::string_view coding);
  // True when the Accept-Encoding value accepts gzip (a q of 0 refuses it).
  static bool accepts_gzip(std::string_view accept_encoding);
  // True when the Accept-Encoding value accepts brotli ("br").
  static bool accepts_brotli(std::string_view accept_encoding);

 private:
  std::string folder_;
};

}  // namespace snowy::server
