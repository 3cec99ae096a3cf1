#include "platform/services/file_request.h"

namespace snowy {

std::string path_of_file_url(const std::string& url) {
  static const std::string kScheme = "file://";
  if (url.compare(0, kScheme.size(), kScheme) != 0) return "";
  std::string path = url.substr(kScheme.size());
  if (path.empty() || path[0] != '/') return "";
  return path;
}

FileReply read_file_url(const std::string& url, const FileSystem& files) {
  FileReply reply;
  const std::string path = path_of_file_url(url);
  if (path.empty()) {
    reply.error = url + ": not a file:// URL with an absolute path";
    return reply;
  }
  ReadResult read = files.read_all(path);
  if (!read.ok()) {
    reply.error = read.error;
    return reply;
  }
  reply.bytes = std::move(read.bytes);
  return reply;
}

}  // namespace snowy
