// `snowy-server`: the contest's entry server.

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/admin_sessions.h"
#include "server/dev_certificate.h"
#include "server/entry_server.h"
#include "server/password_hash.h"
#include "server/server_config.h"
#include "server/storage.h"

namespace {

using namespace snowy::server;

constexpr const char* kDefaultConfig = "/etc/snowy-server.conf";

const char* const kUsage =
    "usage:\n"
    "  snowy-server [--config FILE] [--listen ADDRESS:PORT]\n"
    "      Serves the contest: uploads, lookups, pictures and the moderators' page /admin,\n"
    "      as the configuration file says (default /etc/snowy-server.conf). SIGTERM or\n"
    "      SIGINT stops it once the requests under way are answered.\n"
    "  snowy-server --dev DIR [--listen ADDRESS:PORT]\n"
    "      The try-it mode: a certificate of its own for 127.0.0.1 and localhost, an SQLite\n"
    "      database and the admin password (admin-password) in DIR, entries published at\n"
    "      once, any free port of 127.0.0.1 unless --listen says otherwise. Prints\n"
    "      `url https://ADDRESS:PORT` and `ca FILE` (the CA file to hand the app) first.\n"
    "  snowy-server --check-config [--config FILE]\n"
    "      Checks the configuration, the certificate and the database, and says what is wrong.\n"
    "  snowy-server backup FILE [--config FILE | --dev DIR]\n"
    "      Copies the SQLite database into the new FILE while the server may run.\n"
    "  snowy-server hash-password\n"
    "      Reads a password from standard input and prints its salted hash for the\n"
    "      configuration's admin_password_hash.\n"
    "  snowy-server --help\n"
    "\n"
    "Configuration file: KEY = VALUE lines, # starts a comment. Keys: certificate,\n"
    "private_key, listen, database (sqlite:PATH or postgresql://...), moderation (before:\n"
    "entries wait for a moderator, the default; after: published at once), admin_password_hash,\n"
    "public_address (host[:port] of picture addresses; default the request's Host), threads,\n"
    "max_upload_bytes, uploads_per_minute, lookups_per_minute, timeout_seconds, access_log\n"
    "(a file, - for standard error, empty for none), trusted_proxies (addresses of load\n"
    "balancers whose X-Forwarded-For names the client).\n";

// Exit status 2 marks a wrong command line, while failure() returns 1 for a command that was
// understood but could not be carried out.
int usage_error(const std::string& why) {
  std::cerr << "snowy-server: " << why << "\n" << kUsage;
  return 2;
}

int failure(const std::string& why) {
  std::cerr << "snowy-server: " << why << "\n";
  return 1;
}

// An empty optional means the option was not given. main() refuses config_file and dev_dir
// together.
struct Options {
  std::optional<std::string> config_file;
  std::optional<std::string> dev_dir;
  std::optional<std::string> listen;
  bool check = false;
  std::optional<std::string> backup_file;
};

// The configuration of the try-it mode, in `dir`.
std::string dev_config(const std::string& dir, ServerConfig& config) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return "cannot create " + dir + ": " + ec.message();
  // Made absolute so the paths put into the configuration do not depend on the current directory.
  // ca_file_of() and serve() derive the folder the same way for the paths they print.
  const std::string absolute = std::filesystem::absolute(dir).lexically_normal().string();
  DevCertificate certificate = ensure_dev_certificate(absolute);
  if (!certificate.error.empty()) return certificate.error;
  config.certificate = certificate.certificate_file;
  config.private_key = certificate.key_file;
  config.database = "sqlite:" + absolute + "/entries.db";
  config.moderation = Moderation::after;
  // Port 0 lets the system choose a free port; serve() prints the one it got.
  config.listen = "127.0.0.1:0";
  config.threads = 4;
  // A random password of its own, kept in the folder for the owner only. It is random and
  // long, so the hash needs few rounds.
  const std::string password_file = absolute + "/admin-password";
  std::string password;
  if (std::ifstream in(password_file); in) std::getline(in, password);
  // A stored password of 16 or more characters is kept, so it stays the same across restarts. A
  // missing file or a shorter first line leads to a new one.
  if (password.size() < 16) {
    password = random_token().substr(0, 24);
    std::FILE* file = std::fopen(password_file.c_str(), "wb");
    if (file == nullptr) return "cannot write " + password_file;
    chmod(password_file.c_str(), 0600);
    std::fputs((password + "\n").c_str(), file);
    std::fclose(file);
  }
  config.admin_password_hash = hash_password(password, 10000);
  return "";
}

// Returns an error text, or "" when `config` is ready to use. serve(), check() and backup() all
// begin with it.
std::string resolve_config(const Options& options, ServerConfig& config) {
  if (options.dev_dir) {
    if (std::string e = dev_config(*options.dev_dir, config); !e.empty()) return e;
  } else {
    ConfigLoad load = load_server_config(options.config_file.value_or(kDefaultConfig));
    if (!load.ok()) return load.error;
    config = load.config;
  }
  // Applied after the file or the try-it defaults, so the command line wins over both, and before
  // the final check, so that the given address is checked too.
  if (options.listen) {
    if (std::string e = set_config_value(config, "listen", *options.listen); !e.empty()) return e;
  }
  return check_server_config(config);
}

std::string ca_file_of(const Options& options) {
  return std::filesystem::absolute(*options.dev_dir).lexically_normal().string() + "/ca.pem";
}

// Used by serve() alone; check() and backup() open the database without calling migrate().
std::unique_ptr<Storage> open_migrated(const ServerConfig& config) {
  std::unique_ptr<Storage> storage = open_storage(config.database);
  storage->migrate();
  return storage;
}

int serve(const Options& options) {
  ServerConfig config;
  if (std::string e = resolve_config(options, config); !e.empty()) return failure(e);
  // Declared before the server, which works on a reference to it, and so destroyed after it.
  std::unique_ptr<Storage> storage;
  try {
    storage = open_migrated(config);
  } catch (const StorageError& e) {
    return failure(e.what());
  }

  // Signals go to one thread that waits for them; every other thread, the server's pool
  // included, inherits the blocked mask. A write to a client gone away fails instead of killing.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // SIGUSR1 is there for the wake-up at the end of this function. It is blocked with the others,
  // since its default action would end the process.
  sigaddset(&signals, SIGUSR1);
  // Has to come before the server and the waiter are created: a thread started earlier would lack
  // the mask, and SIGTERM could kill the process there instead of reaching sigwait.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Every connection is a file: allow as many as the system lets this process have.
  rlimit files{};
  // Raising the soft limit up to the hard one needs no privilege. If it fails, the server goes on
  // with the old limit.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  EntryServer server(config, *storage);
  // Binding comes before the addresses are printed, because with port 0 the real port is known
  // only afterwards.
  if (std::string e = server.bind(); !e.empty()) return failure(e);
  std::string host;
  int port = 0;
  split_listen_address(config.listen, host, port);
  if (host == "0.0.0.0") host = "127.0.0.1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::cout << "url https://" << host << ":" << server.port() << "\n";
  if (options.dev_dir) {
    std::cout << "ca " << ca_file_of(options) << "\n";
    std::cout << "admin https://" << host << ":" << server.port() << "/admin (password in "
              << std::filesystem::absolute(*options.dev_dir).lexically_normal().string()
              << "/admin-password)\n";
  }
  // Output to a pipe is buffered and run() blocks, so without the flush a program waiting for the
  // `url` line would not see it.
  std::cout.flush();

  // Whichever of the three signals arrives, the thread calls stop(), which lets run() return.
  // After the SIGUSR1 wake-up, stop() is therefore called on a server whose run() has already
  // ended.
  std::thread waiter([&server, signals] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });
  server.run();
  // Sent before the join, while the thread handle is still valid even if the waiter has already
  // returned. The join must come before `server` is destroyed, because the waiter holds a
  // reference to it.
  pthread_kill(waiter.native_handle(), SIGUSR1);  // ends the wait when run() ended by itself
  waiter.join();
  std::cerr << "snowy-server: stopped\n";
  return 0;
}

int check(const Options& options) {
  ServerConfig config;
  if (std::string e = resolve_config(options, config); !e.empty()) return failure(e);
  try {
    std::unique_ptr<Storage> storage = open_storage(config.database);
    if (!storage->healthy()) return failure("the database does not answer");
  } catch (const StorageError& e) {
    return failure(e.what());
  }
  // A missing hash is worth a note but no failure: the exit status stays 0.
  if (config.admin_password_hash.empty())
    std::cout << "note: no admin_password_hash, so nobody can log in to /admin\n";
  std::cout << "the configuration is fine\n";
  return 0;
}

int backup(const Options& options) {
  ServerConfig config;
  if (std::string e = resolve_config(options, config); !e.empty()) return failure(e);
  try {
    std::unique_ptr<Storage> storage = open_storage(config.database);
    // The storage reports a problem either as a returned text or as a StorageError; both end in
    // exit status 1. A PostgreSQL storage always returns a text that points to pg_dump.
    if (std::string e = storage->backup(*options.backup_file); !e.empty()) return failure(e);
  } catch (const StorageError& e) {
    return failure(e.what());
  }
  std::cout << "backup written to " << *options.backup_file << "\n";
  return 0;
}

int hash_password_command() {
  // The prompt and the echo switch are for a terminal only; piped input is read as it is. Prompt
  // and line break go to standard error, so standard output carries just the hash and can be
  // redirected.
  const bool terminal = isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    std::cerr << "Password: " << std::flush;
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (terminal) {
    // Restored before the length check, so a refused password does not leave the terminal without
    // echo.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  if (password.size() < 8) return failure("the password needs at least 8 characters");
  std::cout << hash_password(password) << "\n";
  return 0;
}

// Reads "--name VALUE" or "--name=VALUE".
std::optional<std::string> value_of(const std::vector<std::string>& args, std::size_t& i,
                                    const std::string& name, std::string& error) {
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    i += 2;
    return args[i - 1];
  }
  // The "=" is part of the comparison, so "--development" is not taken for "--dev". "--listen="
  // gives an empty value, not an error.
  if (a.rfind(name + "=", 0) == 0) {
    ++i;
    return a.substr(name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // A program may be started with argc 0; then there is no program name to skip, and skipping one
  // would run past the end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Help wins wherever it stands, even where another option's value is expected.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
  if (!args.empty() && args[0] == "hash-password") {
    if (args.size() > 1) return usage_error("hash-password takes no arguments");
    return hash_password_command();
  }
  Options options;
  std::size_t i = 0;
  // The word is recognised only as the first argument. The options after its FILE are read by the
  // loop below, starting at index 2.
  if (!args.empty() && args[0] == "backup") {
    if (args.size() < 2) return usage_error("backup needs a FILE");
    options.backup_file = args[1];
    i = 2;
  }
  // Each round either moves `i` forward or returns, so the loop ends. An option given twice keeps
  // its last value.
  while (i < args.size()) {
    std::string error;
    if (auto v = value_of(args, i, "--config", error)) {
      options.config_file = *v;
    } else if (auto v = value_of(args, i, "--dev", error)) {
      options.dev_dir = *v;
    } else if (auto v = value_of(args, i, "--listen", error)) {
      options.listen = *v;
    } else if (error.empty() && args[i] == "--check-config") {
      options.check = true;
      ++i;
    } else {
      // When an option lacked its value, `error` is set and the later tries do not match, so that
      // message is shown instead of "unknown argument".
      return usage_error(error.empty() ? "unknown argument " + args[i] : error);
    }
  }
  if (options.config_file && options.dev_dir)
    return usage_error("--config and --dev exclude each other");
  // A backup takes precedence over --check-config, and serving is what remains when neither was
  // asked for.
  if (options.backup_file) return backup(options);
  if (options.check) return check(options);
  return serve(options);
}
