// The `snowy` command: the device simulator (`play`, `demo`), the photo capture (`capture`) and
// the app in a window (`run`).

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/capture_command.h"
#include "cli/run_command.h"
#include "platform/services/config.h"
#include "platform/ui/ui_font.h"
#include "sim/demo/demo.h"
#include "sim/demo/demo_server.h"
#include "sim/scenario/scenario_runner.h"

namespace {

// Joined at start-up from kCaptureUsage, a pointer to a literal in another source file. That
// pointer is constant-initialised, so it is set before this string is built, whatever the order of
// the files.
const std::string kUsage =
    "usage:\n"
    "  snowy play FILE.scn [--out DIR] [--verbose] [--log] [--assets DIR] [CONFIG OPTIONS]\n"
    "      Runs a scenario script on a fresh simulated device and checks what happens.\n"
    "      Exit code 0: every check held; 1: a check did not hold; 2: the script cannot be\n"
    "      read or a command cannot run.\n"
    "      --out DIR     keep the device's folders, the requests and the screenshots in DIR\n"
    "                    (an empty or new folder, or one of an earlier run); default: a\n"
    "                    temporary folder, removed at the end\n"
    "      --verbose     print one line per check\n"
    "      --log         print the app's log lines to standard error as they are written\n"
    "      --assets DIR  the app's packaged assets (default: the source tree's assets/)\n"
    "  snowy demo [--out DIR] [--assets DIR] [CONFIG OPTIONS]\n"
    "      The app on a simulated device, told step by step: the first launch (the AR\n"
    "      entry screen, the sheet saved into the gallery, the information panel), the\n"
    "      intro of the next launch, the home countdown, then the road of one entry: the\n"
    "      scan-and-submit screen seeing a coloured sheet, the photo, the form, the upload\n"
    "      and the entry number; the AR experience (the train on the sheet in its colours,\n"
    "      left free, turned and grown, its lights and horn); back home a station announces\n"
    "      the entry, and in the station the train rides its laps wearing its picture,\n"
    "      until the next entry comes; then the exhibition's selection screen, where the\n"
    "      entry's number opens the exhibition map its lookup names, the train wearing\n"
    "      its picture, and the random display opens another map (selection-1-screen.png,\n"
    "      selection-2-typed.png, selection-3-exhibition.png, selection-4-random.png);\n"
    "      last, a photo of a coloured sheet on a desk, in which the AR layer finds the\n"
    "      sheet and the photo button captures its colours. The captured pictures and a\n"
    "      screenshot of each step go to DIR (default: ./snowy-demo).\n"
    "  snowy demo --server URL [--ca-file FILE] [--out DIR] [--assets DIR]\n"
    "      The road of one entry against a real entry server (snowy-server) instead of\n"
    "      the loopback stub: the upload and the number the server gives, the station's\n"
    "      ride screen wearing the picture the server sends, and the selection screen\n"
    "      opening the exhibition map the server names for the number. FILE is the\n"
    "      authority to trust for the server (snowy-server --dev prints it).\n" +
    std::string(snowy::cli::kCaptureUsage) +
    "  CONFIG OPTIONS\n"
    "      --config FILE      the configuration file (default: ASSETS/config/snowy.conf)\n"
    "      --server=URL, --partner1=URL, --partner2=URL, --ca-file=PATH,\n"
    "      --picture-hosts=LIST\n"
    "                         override one setting of the file. The simulated device of\n"
    "                         play and of the plain demo always talks to its own loopback\n"
    "                         entry stub, whatever the server is.\n"
    "  snowy --help\n"
    "      Prints this text.\n";

// For mistakes in the command line: the reason is followed by the whole usage text.
// configuration_error gives the same code but prints the reason alone.
int usage_error(const std::string& why) {
  std::cerr << "snowy: " << why << "\n" << kUsage;
  return 2;
}

// Reads "--name VALUE" or "--name=VALUE" at args[i]; advances i past what it took.
std::optional<std::string> option_value(const std::vector<std::string>& args, std::size_t& i,
                                        std::string_view name, std::string& error) {
  // There are three outcomes: a value; nothing with `error` untouched, when args[i] is some other
  // option; nothing with `error` set, when the value is missing. `error` is never cleared here, so
  // callers start each argument with an empty one.
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) {
      error = std::string(name) + " needs a value";
      return std::nullopt;
    }
    // i moves first, so the value sits just behind it: with the name at 3, i becomes 5 and args[4]
    // is returned.
    i += 2;
    return args[i - 1];
  }
  // The length test keeps the index of '=' inside the string, and the '=' test stops "--output=x"
  // from passing as "--out". "--out=" is accepted and gives an empty value.
  if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
    i += 1;
    return a.substr(name.size() + 1);
  }
  return std::nullopt;
}

// Looks at values as well as options, so "play --out -h" asks for help too.
bool asks_for_help(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

// The configuration file and its command-line overrides, gathered while reading the options.
struct ConfigChoice {
  std::optional<std::string> file;
  std::vector<std::string> overrides;

  // Takes args[i] when it is a configuration option.
  bool take(const std::vector<std::string>& args, std::size_t& i, std::string& error) {
    // A repeated --config replaces the earlier file. When its value is missing, `error` is set,
    // nothing below matches, and the result is false with the reason kept.
    if (auto v = option_value(args, i, "--config", error)) {
      file = *v;
      return true;
    }
    // The names include the '=', so only the joined form is taken here. "--server URL" as two
    // arguments is understood by demo alone.
    for (const char* name :
         {"--server=", "--partner1=", "--partner2=", "--ca-file=", "--picture-hosts="}) {
      if (args[i].rfind(name, 0) == 0) {
        // Kept whole, name included, because apply_override receives the complete "--name=value"
        // text.
        overrides.push_back(args[i++]);
        return true;
      }
    }
    return false;
  }

  // Loads, overrides and checks; "" on success.
  std::string resolve(const std::string& assets_dir, snowy::AppConfig& config) const {
    // The default path depends on assets_dir, so this must wait until all options are read:
    // "--assets" may come last on the line.
    snowy::ConfigResult loaded =
        snowy::load_config(file.value_or(assets_dir + "/config/snowy.conf"));
    if (!loaded.ok()) return loaded.error;
    config = loaded.config;
    for (const std::string& o : overrides)
      if (std::string e = snowy::apply_override(config, o); !e.empty()) return e;
    // Checked last, so that the rules apply to the values after the overrides and not to those of
    // the file.
    return snowy::validate_config(config);
  }
};

// What `play` and `demo` both take: where the device's folders go, the assets, the configuration.
struct CommonOptions {
  std::string out_dir;
  std::string assets_dir = SNOWY_SOURCE_DIR "/assets";
  ConfigChoice config_choice;
  snowy::AppConfig config;

  // Takes args[i] when it is one of these options; `error` says why one is malformed.
  bool take(const std::vector<std::string>& args, std::size_t& i, std::string& error) {
    // False with an empty `error` means that the argument belongs to someone else, and the caller
    // may try its own options. False with a reason means that the argument must be refused.
    if (config_choice.take(args, i, error)) return true;
    if (auto v = option_value(args, i, "--out", error)) {
      out_dir = *v;
      return true;
    }
    if (auto v = option_value(args, i, "--assets", error)) {
      assets_dir = *v;
      return true;
    }
    return false;
  }

  // Once the options are in: reads the configuration and opens the UI font, so that a missing
  // font stops the run with its reason instead of screenshots without text. "" on success.
  std::string resolve() {
    if (std::string e = config_choice.resolve(assets_dir, config); !e.empty()) return e;
    return snowy::ensure_ui_font();
  }
};

int configuration_error(const std::string& why) {
  std::cerr << "snowy: " << why << "\n";
  return 2;
}

int play(const std::vector<std::string>& args) {
  CommonOptions common;
  snowy::sim::ScenarioOptions options;
  std::optional<std::string> script;
  // The loop has no step of its own: each branch either moves i past what it took or returns. A
  // new branch must do the same or the loop never ends.
  for (std::size_t i = 0; i < args.size();) {
    std::string error;
    if (common.take(args, i, error)) {
      continue;
    } else if (!error.empty()) {
      // Tested before play's own options, since a failed take leaves i on the malformed argument,
      // which would otherwise be reported as unknown.
      return usage_error(error);
    } else if (args[i] == "--verbose") {
      options.verbose = true;
      ++i;
    } else if (args[i] == "--log") {
      options.echo_log = true;
      ++i;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      // A lone "-" is too short for this test and is taken as the script's name; so is an empty
      // argument.
      return usage_error("unknown option " + args[i]);
    } else if (script) {
      return usage_error("play runs one script; got " + *script + " and " + args[i]);
    } else {
      script = args[i++];
    }
  }
  if (!script) return usage_error("play needs a script");
  if (std::string e = common.resolve(); !e.empty()) return configuration_error(e);
  options.out_dir = common.out_dir;
  options.assets_dir = common.assets_dir;
  // Of the configuration only the partner pages are handed on; the server address and the CA file
  // stay behind, though resolve has read and checked them too.
  options.partner_page_1 = common.config.partner_page_1;
  options.partner_page_2 = common.config.partner_page_2;
  return snowy::sim::play_scenario(*script, options, std::cout, std::cerr);
}

int demo(const std::vector<std::string>& args) {
  CommonOptions common;
  // The default folder comes from DemoOptions for both kinds of demo, as the options are read
  // before the kind is known.
  common.out_dir = snowy::sim::DemoOptions().out_dir;
  bool real_server = false;
  for (std::size_t i = 0; i < args.size();) {
    std::string error;
    // "--server URL" and "--ca-file FILE" (or with "="): the road against that entry server.
    if (auto v = option_value(args, i, "--server", error)) {
      // Both spellings are stored in the joined form that ConfigChoice uses. This has to come
      // before common.take, which would also accept "--server=URL" but would leave real_server
      // false.
      common.config_choice.overrides.push_back("--server=" + *v);
      real_server = true;
      continue;
    }
    if (auto v = option_value(args, i, "--ca-file", error)) {
      common.config_choice.overrides.push_back("--ca-file=" + *v);
      continue;
    }
    // A "--server" or "--ca-file" without a value has already set `error`; common.take is then
    // skipped and the reason is reported below.
    if (error.empty() && common.take(args, i, error)) continue;
    return usage_error(error.empty() ? "unknown argument " + args[i] + " for demo" : error);
  }
  if (std::string e = common.resolve(); !e.empty()) return configuration_error(e);
  if (real_server) {
    snowy::sim::ServerDemoOptions options;
    options.out_dir = common.out_dir;
    options.assets_dir = common.assets_dir;
    // Read from the resolved configuration and not from the argument, so the address used is the
    // one that passed validate_config.
    options.server_url = common.config.server_base_url;
    options.ca_file = common.config.ca_file;
    options.partner_page_1 = common.config.partner_page_1;
    options.partner_page_2 = common.config.partner_page_2;
    return snowy::sim::run_server_demo(options);
  }
  snowy::sim::DemoOptions options;
  options.out_dir = common.out_dir;
  options.assets_dir = common.assets_dir;
  options.partner_page_1 = common.config.partner_page_1;
  options.partner_page_2 = common.config.partner_page_2;
  return snowy::sim::run_demo(options);
}

}  // namespace

int main(int argc, char** argv) {
  // With argc 0 the range is empty; skipping a program name that is not there would put its start
  // behind its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) return usage_error("no command given");
  std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    if (!args.empty()) return usage_error("--help takes no arguments");
    std::cout << kUsage << run_window_usage();
    return 0;
  }
  // Answered before dispatch, so that asking for help needs neither a script nor a readable
  // configuration.
  if ((command == "play" || command == "demo") && asks_for_help(args)) {
    std::cout << kUsage;
    return 0;
  }
  // run gets its arguments untouched, help included, because it has a usage text of its own.
  if (command == "run") return run_window_command(args);
  if (command == "play") return play(args);
  if (command == "demo") return demo(args);
  if (command == "capture") {
    // capture_command would refuse "--help" as an unknown option with code 2, so it is caught
    // here.
    if (asks_for_help(args)) {
      std::cout << kUsage;
      return 0;
    }
    return snowy::cli::capture_command(args);
  }
  return usage_error("unknown command " + command);
}
