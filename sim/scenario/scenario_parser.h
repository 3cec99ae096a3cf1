#pragma once
// Scenario scripts of the device simulator (docs/scenario.md): reading a script into commands.
//
// The parser checks every line up front against the command table
// (sim/scenario/scenario_commands.h): the command's name, the number of its arguments and the shape
// of each (numbers, dates, keywords,
// @FILE). A script that parses has only commands the
// runner knows how to run; what they find on the device is the runner's business. Placeholders
// ({server}, {cache}, {data}, {pictures}) are left in the arguments: they expand at run time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snowy::sim {

// One argument as written, with quotes and escapes resolved.
struct ScenarioArg {
  std::string text;
  // Written in double quotes. A quoted argument is always plain text: "absent", "!fail" or
  // "@x.png" in quotes are those texts, not the keywords or a file.
  bool quoted = false;

  // The file named by an unquoted `@FILE` argument, or nothing.
  std::optional<std::string> file() const;
  // An unquoted argument equal to this keyword.
  bool is(std::string_view keyword) const { return !quoted && text == keyword; }
};

struct ScenarioCommand {
  int line = 0;        // 1-based line of the script
  std::string source;  // the line as written, without its line end and surrounding blanks
  // The command with its sub-command: "start", "settings set", "expect ui", "ar track", ...
  std::string name;
  std::vector<ScenarioArg> args;  // the arguments after the name
};

struct ScenarioScript {
  std::string file;    // the script's path as given; used in messages
  std::string folder;  // where `@FILE` paths are resolved ("" = the working folder)
  std::vector<ScenarioCommand> commands;
};

struct ScenarioParse {
  ScenarioScript script;
  std::string error;  // "" on success, else "FILE:LINE: reason" (or "FILE: reason")
  bool ok() const { return error.empty(); }
};

// The words of one line: quotes and escapes resolved, the comment dropped. On a malformed line
// (an unterminated quote, an unknown escape, text right after a closing quote) `error` says why
// and `words` is empty.
struct SplitLine {
  std::vector<ScenarioArg> words;
  std::string error;
};
SplitLine split_scenario_line(std::string_view line);

// Parses a whole script. `file` names it in messages; `folder` is where its @FILE paths lie.
// The text must be UTF-8 (a byte-order mark at the start is skipped; lines may end in CRLF).
// Stops at the first malformed line.
ScenarioParse parse_scenario(std::string_view text, const std::string& file,
                             const std::string& folder = "");

// Reads and parses the script at `path`; its @FILE paths are relative to its folder.
ScenarioParse load_scenario(const std::string& path);

// Text in double quotes for messages, with `"`, `\\` and line breaks escaped as a script writes
// them.
std::string quote(std::string_view text);

// Shared with the runner: the shapes of arguments as the parser accepted them.
std::optional<int64_t> parse_scenario_int(std::string_view text);
std::optional<double> parse_scenario_number(std::string_view text);  // finite decimal only

}  // namespace snowy::sim
