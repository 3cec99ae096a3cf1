#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace snowy::sim {

// One request as the stub received it.
struct StubRequest {
  std::string method;
  std::string target;   // path with query, exactly as on the request line
  std::string version;  // "HTTP/1.1" or "HTTP/1.0"
  std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
  std::string body;
  std::string raw;  // request line, headers and body, byte for byte as received

  // The first header of that name (any case), or "".
  std::string header(std::string_view name) const;
};

// An answer made for one request by a responder (EntryStub::set_responder).
struct StubAnswer {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
};

// The loopback HTTPS server that stands in for the entry server in the simulator. It listens on
// 127.0.0.1 only, with a certificate of a throwaway authority made at start; the device trusts
// that authority through ca_file(). It runs on threads of its own (one accepting, one per
// connection) and answers every request from rules set by the simulator; each connection carries
// one request and is closed after it ("Connection: close").
//
// All member functions may be called from any thread, while the stub runs.
class EntryStub {
 public:
  // `work_dir`: where the CA file is written.
  explicit EntryStub(std::string work_dir);
  // Stops the stub (see stop()).
  ~EntryStub();
  EntryStub(const EntryStub&) = delete;
  EntryStub& operator=(const EntryStub&) = delete;

  // Makes the certificates, writes the CA file and starts listening on a free port of 127.0.0.1.
  // Returns the port, or 0 with error() set. Calling it again while running returns the port.
  int start();
  // Closes every connection (held requests are closed without an answer) and joins the stub's
  // threads. Idempotent; does not wait for clients.
  void stop();

  int port() const;
  std::string ca_file() const;  // "" before a successful start()
  std::string error() const;    // why start() failed, or why a request could not be written

  // Rules for requests whose method and target equal these exactly. Several rules for one method
  // and target are used in turn, the last one again and again. A request that matches no rule is
  // answered with status 404 and an empty body.
  //
  // Answers with `body`. `status` must be 200..599; for 204 and 304 no body is sent.
  void add_answer(std::string method, std::string target, std::string body, int status = 200,
                  std::string content_type = "text/plain; charset=utf-8");
  // Answers with a redirect: `status` (300..399) and a Location header holding `location`, no body.
  void add_redirect(std::string method, std::string target, int status, std::string location);
  // Closes the connection without an answer.
  void add_fail(std::string method, std::string target);
  // Holds the request unanswered until stop().
  void add_wait(std::string method, std::string target);

  // Asked first for every request, on the stub's threads (one call at a time): an answer, or
  // nothing to let the rules answer. Null (the default) leaves everything to the rules.
  using Responder = std::function<std::optional<StubAnswer>(const StubRequest&)>;
  void set_responder(Responder responder);

  // From now on each request is also written to `dir`/requests/NNN.http (NNN the request's number
  // counting from 001, three digits or more), the raw bytes before it is answered. "" stops it.
  void set_request_folder(std::string dir);

  // Every request received so far, oldest first; each is recorded before it is answered.
  std::vector<StubRequest> requests() const;
  std::size_t request_count() const;
  // Requests held by add_wait() rules right now.
  std::size_t held_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace snowy::sim
