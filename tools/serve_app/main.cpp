// serve_app: the built web app for trying it and for the benchmark page, on this machine only
// (127.0.0.1, plain HTTP: a loopback page is a secure context, so the camera works). The app at
// /app/ (server/app_files) and a stand-in of the entry server's upload and lookup that keeps the
// uploads in memory: each upload gets the next entry number, a lookup answers the entry's fields.
//
//   serve_app APP_FOLDER [PORT]     PORT 0 (the default) takes a free one; prints "listening PORT"
#include <httplib.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include "protocol/entry_lookup.h"
#include "protocol/entry_upload.h"
#include "server/app_files/app_files.h"
#include "server/app_files/send_app_file.h"

namespace {

struct Entry {
  std::string fields[4];  // artwork name, concept, contestant, school
};

std::string field(const httplib::Request& req, const char* name) {
  if (req.has_file(name)) return req.get_file_value(name).content;
  return "";
}

// No commas or line breaks in a reply field: the lookup reply is comma-separated.
std::string clean(std::string s) {
  for (char& c : s)
    if (c == ',' || c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: serve_app APP_FOLDER [PORT]\n";
    return 2;
  }
  snowy::server::AppFiles files(argv[1]);
  int port = argc == 3 ? std::atoi(argv[2]) : 0;
  httplib::Server http;
  std::mutex mutex;
  std::map<int, Entry> entries;

  auto serve = [&files](const httplib::Request& req, httplib::Response& res) {
    std::string path = req.matches.size() > 1 ? std::string(req.matches[1]) : "";
    snowy::server::AppFileReply r =
        files.get(path, req.get_header_value("Accept-Encoding"),
                  req.get_header_value("If-None-Match"));  // HEAD: the library drops the body
    snowy::server::send_app_file(std::move(r), res);
  };
  http.Get("/app",
           [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/app/"); });
  http.Get("/app/(.*)", serve);

  http.Post(std::string(snowy::protocol::kUploadPath),
            [&](const httplib::Request& req, httplib::Response& res) {
              std::lock_guard lock(mutex);
              int number = static_cast<int>(entries.size()) + 1;
              Entry& e = entries[number];
              const char* names[4] = {"name", "introduction", "user_name", "school"};
              for (int i = 0; i < 4; ++i) e.fields[i] = clean(field(req, names[i]));
              res.set_content(std::to_string(number), "text/plain; charset=utf-8");
              std::printf("upload %d\n", number);
              std::fflush(stdout);
            });
  std::string lookup(snowy::protocol::kLookupPath);
  lookup = lookup.substr(0, lookup.find('?'));
  http.Get(lookup, [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    int number = std::atoi(req.get_param_value("id").c_str());
    std::printf("lookup %d\n", number);
    std::fflush(stdout);
    auto it = entries.find(number);
    if (it == entries.end()) {
      res.set_content("", "text/plain; charset=utf-8");
      return;
    }
    const Entry& e = it->second;
    std::string host = req.get_header_value("Host");
    res.set_content(e.fields[0] + "," + e.fields[1] + "," + e.fields[2] + "," + e.fields[3] + "," +
                        host + "/app/no-picture.png," + std::to_string(number),
                    "text/plain; charset=utf-8");
  });

  if (port == 0) {
    port = http.bind_to_any_port("127.0.0.1");
  } else if (!http.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "serve_app: cannot listen on 127.0.0.1\n";
    return 1;
  }
  std::printf("listening %d\n", port);
  std::fflush(stdout);
  return http.listen_after_bind() ? 0 : 1;
}
