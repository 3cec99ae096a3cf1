#pragma once
// send_app_file: an AppFiles reply as an httplib response.
//
// Debian's httplib compresses a text reply (html, js, json) by itself when the client accepts
// brotli or gzip. A twin that is already compressed must not go through that again (it would
// arrive encoded twice, as "Content-Encoding: gzip, br", and larger), so an encoded body is
// handed over as a content provider of known length, which the library sends as it is.
// Header-only, so that AppFiles itself stays free of any HTTP library.

#include <memory>
#include <string>
#include <utility>

#include <httplib.h>

#include "server/app_files/app_files.h"

namespace snowy::server {

inline void send_app_file(AppFileReply reply, httplib::Response& res) {
  res.status = reply.status;
  std::string type = reply.header("Content-Type");
  if (type.empty()) type = "application/octet-stream";
  for (const auto& [name, value] : reply.headers)
    if (name != "Content-Type") res.set_header(name, value);
  if (reply.status != 200) return;
  if (reply.header("Content-Encoding").empty()) {
    res.set_content(std::move(reply.body), type);
    return;
  }
  auto body = std::make_shared<const std::string>(std::move(reply.body));
  res.set_content_provider(body->size(), type,
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

}  // namespace snowy::server
