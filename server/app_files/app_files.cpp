/*
 * Maps a request path to a file below one folder and builds the whole reply in memory. The path is
 * checked first, then a compressed twin is picked by Accept-Encoding, and the ETag is taken from
 * the file chosen; only then is it decided between 304, a body or headers alone. A reply starts
 * out as 404, so the early returns before that point are refusals that already carry the isolation
 * headers. Nothing is kept between calls, so a rebuilt file is seen at the next request.
 */
#include "server/app_files/app_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace snowy::server {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool read_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Size and modification time: changes whenever the build writes the file again.
std::string etag_of(const std::filesystem::path& path, std::error_code& ec) {
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return "";
  auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return "";
  std::ostringstream tag;
  // The quotes are part of the tag: If-None-Match entries carry them too, and etag_matches
  // compares the whole text. On failure the caller must look at ec.
  tag << '"' << std::hex << size << '-' << time.time_since_epoch().count() << '"';
  return tag.str();
}

bool etag_matches(std::string_view if_none_match, const std::string& etag) {
  while (!if_none_match.empty()) {
    size_t comma = if_none_match.find(',');
    std::string_view one = trim(if_none_match.substr(0, comma));
    // A weak tag counts like the strong one, so W/"5-1a" matches "5-1a"; HTTP asks for this weak
    // comparison in If-None-Match.
    if (one.substr(0, 2) == "W/") one.remove_prefix(2);
    if (one == "*" || one == etag) return true;
    if (comma == std::string_view::npos) break;
    if_none_match.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::string AppFileReply::header(std::string_view name) const {
  // Names compare without regard to case, and the first match wins.
  for (const auto& [k, v] : headers)
    if (lower(k) == lower(name)) return v;
  return "";
}

std::string AppFiles::content_type(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".data", "application/octet-stream"},
      {".webmanifest", "application/manifest+json"},
      {".json", "application/json"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".ttf", "font/ttf"},
      {".ttc", "font/collection"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"}};
  // A name must be longer than the extension to match, so a bare ".html" ends up as
  // application/octet-stream.
  std::string n = lower(name);
  for (const auto& [ext, type] : kTypes)
    if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0)
      return std::string(type);
  return "application/octet-stream";
}

bool AppFiles::is_plain_path(std::string_view path) {
  if (path.empty()) return false;
  size_t start = 0;
  // Going on while start equals the size makes a trailing slash show up as an empty last part: for
  // "a/", start becomes 2, the size is 2, and the empty part is refused.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part.front() == '.') return false;
    for (char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
        return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// The q of `coding` in an Accept-Encoding value: its own entry's, else that of "*", else 0. An
// entry without q counts 1; a malformed q counts 0.
double AppFiles::acceptance(std::string_view accept_encoding, std::string_view coding) {
  // -1 marks a coding that was not named, which is different from a q of 0. With "br;q=0.5,
  // *;q=0.1", br gets its own 0.5 and gzip, not named, the 0.1 of "*". When a name occurs twice,
  // its larger q counts.
  double own = -1, any = -1;
  const std::string wanted = lower(coding);
  while (!accept_encoding.empty()) {
    size_t comma = accept_encoding.find(',');
    std::string_view item = trim(accept_encoding.substr(0, comma));
    size_t semi = item.find(';');
    std::string name = lower(trim(item.substr(0, semi)));
    if (name == "x-gzip") name = "gzip";
    double q = 1;
    if (semi != std::string_view::npos) {
      std::string params = lower(item.substr(semi + 1));
      size_t at = params.find("q=");
      if (at != std::string::npos) {
        char* end = nullptr;
        q = std::strtod(params.c_str() + at + 2, &end);
        // strtod did not move: no number follows "q=".
        if (end == params.c_str() + at + 2) q = 0;
      }
    }
    if (name == wanted) own = std::max(own, q);
    if (name == "*") any = std::max(any, q);
    if (comma == std::string_view::npos) break;
    accept_encoding.remove_prefix(comma + 1);
  }
  if (own >= 0) return own;
  return any > 0 ? any : 0;
}

bool AppFiles::accepts_gzip(std::string_view accept_encoding) {
  return acceptance(accept_encoding, "gzip") > 0;
}

bool AppFiles::accepts_brotli(std::string_view accept_encoding) {
  return acceptance(accept_encoding, "br") > 0;
}

AppFileReply AppFiles::get(std::string_view path, std::string_view accept_encoding,
                           std::string_view if_none_match, bool head) const {
  AppFileReply reply;
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // Cross-origin isolation: a page that no other origin's window shares a process with, and
  // that loads nothing from another origin without its consent, gets shared memory, which the
  // threaded program needs. The app's own files are for its own page only.
  reply.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
  reply.headers.emplace_back("Cross-Origin-Embedder-Policy", "require-corp");
  reply.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
  std::string name = path.empty() ? std::string("index.html") : std::string(path);
  // This must come before the name is joined to the folder, since a ".." in it would lead out.
  if (!is_plain_path(name)) return reply;
  std::filesystem::path file = std::filesystem::path(folder_) / name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return reply;

  // The smallest twin the client takes: brotli, then gzip, else the file itself.
  struct Twin {
    const char* suffix;
    const char* coding;
    bool taken;
  };
  const Twin twins[] = {{".br", "br", accepts_brotli(accept_encoding)},
                        {".gz", "gzip", accepts_gzip(accept_encoding)}};
  std::filesystem::path sent = file;
  const char* coding = nullptr;
  // The order of the array is the preference: the first twin that is both accepted and present is
  // sent, and sizes are not compared here.
  for (const Twin& t : twins) {
    std::filesystem::path twin = file;
    twin += t.suffix;
    if (t.taken && std::filesystem::is_regular_file(twin, ec)) {
      sent = twin;
      coding = t.coding;
      break;
    }
  }
  // The tag describes the file sent, so a twin is tagged by its own size and time rather than
  // those of the plain file. The calls in etag_of set ec afresh, so an error left from looking for
  // a missing twin does no harm.
  std::string etag = etag_of(sent, ec);
  if (ec) return reply;
  // The type follows the name asked for, not the twin's: "snowy.js.br" would come out as
  // application/octet-stream.
  reply.headers.emplace_back("Content-Type", content_type(name));
  reply.headers.emplace_back("Cache-Control", "no-cache");
  reply.headers.emplace_back("ETag", etag);
  reply.headers.emplace_back("Vary", "Accept-Encoding");
  if (coding) reply.headers.emplace_back("Content-Encoding", coding);
  if (etag_matches(if_none_match, etag)) {
    reply.status = 304;
    return reply;
  }
  if (!head && !read_file(sent, reply.body)) {
    // The headers gathered so far, such as ETag and Content-Encoding, describe a file that is not
    // being sent.
    reply.headers.clear();
    reply.status = 500;
    return reply;
  }
  reply.status = 200;
  return reply;
}

}  // namespace snowy::server
