/*
 * Turns script text into commands that are fully checked before the first of them runs.
 * load_scenario() reads the file and parse_scenario() cuts it into lines; each line then goes
 * through check_text(), split_scenario_line() and make_command(), in that order, since the
 * splitter relies on clean UTF-8 and the table lookup on finished words. Each step gives its
 * reason as text, with "" for success, and the first reason ends the parse, prefixed with file and
 * line. make_command() uses the same table as the runner, so both agree on names.
 */
#include "sim/scenario/scenario_parser.h"

#include <filesystem>

#include "platform/core/fields.h"
#include "platform/services/clock.h"
#include "platform/services/files.h"
#include "sim/scenario/scenario_commands.h"

namespace snowy::sim {
namespace {

// The limit is inclusive: a script of exactly 16777216 bytes is still parsed.
constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;

// The length of the valid UTF-8 sequence at s[i], or 0 when none starts there. Overlong forms,
// surrogates and code points above U+10FFFF are invalid.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  uint32_t cp;
  // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upward only code points above
  // U+10FFFF, so no branch takes them. A stray continuation byte (0x80 to 0xBF) ends in the same
  // 0.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    // Each continuation byte adds six bits: 0xC3 0xA9 starts as 0x03 and becomes (0x03 << 6) |
    // 0x29 = 0xE9.
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The lead byte alone cannot rule these out: 0xE0 0x80 0x80 decodes to 0, below 0x800, and 0xED
  // 0xA0 0x80 to the surrogate 0xD800, which the next line refuses.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

// "" when the line is UTF-8 without control characters other than tabs, else the reason.
std::string check_text(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    auto c = static_cast<unsigned char>(line[i]);
    std::size_t n = utf8_sequence(line, i);
    if (n == 0) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", c);
      return "not valid UTF-8 (byte " + std::string(buf) + " at column " + std::to_string(i + 1) +
             ")";
    }
    // A carriage return inside a line is refused here too, since parse_scenario() removes only
    // one, at the end.
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", c);
      return "a control character (" + std::string(buf) + ") at column " + std::to_string(i + 1);
    }
    i += n;
  }
  return "";
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Turns the words of a non-empty line into a command; "" when it is one.
std::string make_command(std::vector<ScenarioArg> words, ScenarioCommand& command) {
  const ScenarioArg& head = words[0];
  if (head.quoted) return "a command name is never quoted: " + quote(head.text);
  std::size_t taken = 1;
  std::string name = head.text;
  const ScenarioCommandTable& table = scenario_commands();
  // A sub-command is taken first, so that `key down X` is the held key and `key X` a press.
  const ScenarioCommandDef* found = nullptr;
  if (words.size() >= 2 && !words[1].quoted) {
    found = table.find(name + " " + words[1].text);
    if (found) {
      name += " " + words[1].text;
      taken = 2;
    }
  }
  if (!found) found = table.find(name);
  if (!found) {
    // A name that exists only as the head of sub-commands gets the list of them, whether the
    // second word is missing, quoted or wrong.
    std::string subs = table.sub_commands(name);
    if (subs.empty()) return "unknown command " + quote(name);
    if (words.size() < 2 || words[1].quoted) return name + ": expected one of " + subs;
    return head.text + ": unknown " + quote(words[1].text) + " (one of " + subs + ")";
  }
  const ScenarioCommandDef& shape = *found;
  ScenarioArgs args(std::make_move_iterator(words.begin() + static_cast<std::ptrdiff_t>(taken)),
                    std::make_move_iterator(words.end()));
  // The count is settled before the command's own check, which may therefore index its first
  // min_args arguments without testing the size.
  if (args.size() < shape.min_args || args.size() > shape.max_args) {
    std::string expected = shape.min_args == shape.max_args ? plural(shape.min_args, "argument")
                           : shape.max_args == ScenarioCommandDef::kAnyNumber
                               ? "at least " + plural(shape.min_args, "argument")
                           : shape.min_args == 0 ? "at most " + plural(shape.max_args, "argument")
                                                 : std::to_string(shape.min_args) + " to " +
                                                       plural(shape.max_args, "argument");
    return name + ": expected " + expected + ", got " + std::to_string(args.size()) +
           " (usage: " + shape.usage + ")";
  }
  if (shape.check) {
    std::string e = shape.check(args);
    if (!e.empty()) return name + ": " + e;
  }
  command.name = std::move(name);
  command.args = std::move(args);
  return "";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> ScenarioArg::file() const {
  // A lone @ names no file and stays plain text.
  if (quoted || text.size() < 2 || text[0] != '@') return std::nullopt;
  return text.substr(1);
}

// A script's numbers are written as field values are.
std::optional<int64_t> parse_scenario_int(std::string_view text) {
  std::optional<long long> v = parse_field_int(text);
  if (!v) return std::nullopt;
  return static_cast<int64_t>(*v);
}

std::optional<double> parse_scenario_number(std::string_view text) {
  return parse_field_number(text);
}

SplitLine split_scenario_line(std::string_view line) {
  SplitLine out;
  std::size_t i = 0;
  // Words read before the fault are dropped, so a caller never sees half a line.
  auto fail = [&](std::string reason) {
    out.words.clear();
    out.error = std::move(reason);
    return out;
  };
  while (i < line.size()) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    ScenarioArg word;
    if (line[i] == '"') {
      std::size_t open = i++;
      word.quoted = true;
      bool closed = false;
      while (i < line.size()) {
        // Going byte by byte is fine for multibyte characters: their bytes are all 0x80 or more,
        // so none can look like a quote, backslash, blank or #.
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          word.text += c;
          continue;
        }
        // A backslash that ends the line leaves closed false, so it is reported as an unclosed
        // quote.
        if (i >= line.size()) break;
        // i is now two past the backslash, so i - 1 is its 1-based column: in `a "x\t"` the
        // backslash has index 4, i becomes 6 and the message says column 5.
        char e = line[i++];
        if (e == '"' || e == '\\')
          word.text += e;
        else if (e == 'n')
          word.text += '\n';
        else
          return fail("unknown escape \\" + std::string(1, e) + " at column " +
                      std::to_string(i - 1) + " (only \\\", \\\\ and \\n)");
      }
      if (!closed)
        return fail("the quote opened at column " + std::to_string(open + 1) + " is not closed");
      // A comment may follow the quote directly, but "a"b is refused rather than read as one word
      // or two.
      if (i < line.size() && !is_blank(line[i]) && line[i] != '#')
        return fail("text right after the closing quote at column " + std::to_string(i + 1));
    } else {
      while (i < line.size() && !is_blank(line[i]) && line[i] != '#') word.text += line[i++];
    }
    // Two quotes with nothing between them still make a word, an empty one, and it counts as an
    // argument.
    out.words.push_back(std::move(word));
  }
  return out;
}

ScenarioParse parse_scenario(std::string_view text, const std::string& file,
                             const std::string& folder) {
  ScenarioParse result;
  result.script.file = file;
  result.script.folder = folder;
  if (text.size() > kMaxScriptBytes) {
    result.error = file + ": too large (" + std::to_string(text.size()) +
                   " bytes; a script has at most 16 MiB)";
    return result;
  }
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    std::size_t end = text.find('\n');
    // Without a line feed end is npos and substr() takes the rest, so a last line with no line end
    // is parsed too.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    auto fail = [&](const std::string& reason) {
      result.error = file + ":" + std::to_string(line_number) + ": " + reason;
      // Cleared so that a script with a bad line cannot be run up to that line.
      result.script.commands.clear();
      return result;
    };
    if (std::string e = check_text(line); !e.empty()) return fail(e);
    SplitLine split = split_scenario_line(line);
    if (!split.error.empty()) return fail(split.error);
    // Blank and comment lines give no command but have been counted, so line numbers match the
    // file.
    if (split.words.empty()) continue;
    ScenarioCommand command;
    command.line = line_number;
    command.source = std::string(trim(line));
    if (std::string e = make_command(std::move(split.words), command); !e.empty()) return fail(e);
    result.script.commands.push_back(std::move(command));
  }
  return result;
}

ScenarioParse load_scenario(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    ScenarioParse result;
    result.script.file = path;
    result.error = path + ": is a folder, not a script";
    return result;
  }
  auto size = std::filesystem::file_size(path, ec);
  // Asking for the size first avoids reading a huge file into memory. When the size cannot be had,
  // read_text() and the same limit in parse_scenario() decide.
  if (!ec && size > kMaxScriptBytes) {
    ScenarioParse result;
    result.script.file = path;
    result.error =
        path + ": too large (" + std::to_string(size) + " bytes; a script has at most 16 MiB)";
    return result;
  }
  TextResult read = read_text(path);
  if (!read.ok()) {
    ScenarioParse result;
    result.script.file = path;
    result.error = read.error;
    return result;
  }
  return parse_scenario(read.text, path, folder);
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + '"';
}

}  // namespace snowy::sim
