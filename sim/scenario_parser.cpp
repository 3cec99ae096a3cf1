/*
 * Turns the text of a scenario script into a list of checked commands, or into one error message
 * that names the place. load_scenario reads the script from disk and hands its text to
 * parse_scenario, which works line by line: check_text vets the raw bytes, split_scenario_line
 * cuts words and decodes escapes, and make_command finds the command's row in shapes() and tests
 * its arguments. The first bad line ends the parse and drops the commands gathered so far. The
 * runner indexes arguments and dereferences parsed numbers on the strength of these checks, so
 * loosening a shape here can break the code that runs it.
 */
#include "sim/scenario_parser.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/services/clock.h"
#include "platform/services/files.h"

namespace snowy::sim {
namespace {

// 16 << 20 is 16777216 bytes, and a script of exactly that size still passes because both tests
// use >. load_scenario applies the bound before it reads a file, parse_scenario to text from
// whatever source.
constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;

using Args = std::vector<ScenarioArg>;
// Checks the arguments of one command; "" when they fit, else the reason.
using Check = std::function<std::string(const Args&)>;

// One row of the command table. make_command tests the counts before it calls check, so a check
// may index the first min_args arguments freely, but it must test size() before it touches an
// optional one.
struct Shape {
  std::size_t min_args;
  std::size_t max_args;  // SIZE_MAX: any number
  std::string usage;     // the command as docs/scenario.md writes it
  Check check;           // may be empty: any text fits
};


// The length of the valid UTF-8 sequence at s[i], or 0 when none starts there. Overlong forms,
// surrogates and code points above U+10FFFF are invalid.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  uint32_t cp;
  // 0xC0 and 0xC1 could only begin overlong two-byte forms, so the range starts at 0xC2. The bytes
  // 0x80 to 0xBF are continuation bytes and fall through to the last branch. The mask keeps the
  // payload bits of the lead byte.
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
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: for E2 82 AC cp goes from 0x2 to 0x82 to 0x20AC, the
    // euro sign.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 9F BF decodes to 0x7FF, which would fit in two
  // bytes, and F4 90 80 80 decodes to 0x110000, past the last code point.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

// "" when the line is UTF-8 without control characters other than tabs, else the reason.
std::string check_text(std::string_view line) {
  // The position moves by whole sequences but columns count bytes from 1, so a character after one
  // two-byte letter is reported at column 3.
  for (std::size_t i = 0; i < line.size();) {
    auto c = static_cast<unsigned char>(line[i]);
    std::size_t n = utf8_sequence(line, i);
    if (n == 0) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", c);
      return "not valid UTF-8 (byte " + std::string(buf) + " at column " + std::to_string(i + 1) +
             ")";
    }
    // This sees the raw line, before escapes are decoded. A quoted word can still gain a newline
    // from \n afterwards, so a check that cannot accept one has to look for it itself.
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

// --- Argument shapes --------------------------------------------------------------------------

std::string want_int(const ScenarioArg& a, const char* what, int64_t lo, int64_t hi) {
  // Text that is no number and a number out of range give the same message, so the permitted range
  // is shown in both cases.
  auto v = parse_scenario_int(a.text);
  if (!v || *v < lo || *v > hi)
    return std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " +
           std::to_string(hi) + ", not " + quote(a.text);
  return "";
}

std::string want_number(const ScenarioArg& a, const char* what, double lo, double hi) {
  auto v = parse_scenario_number(a.text);
  if (!v || *v < lo || *v > hi) {
    char range[96];
    // %g drops trailing zeros, so the bounds of `wait` read as " from 0 to 86400".
    std::snprintf(range, sizeof range, " from %g to %g", lo, hi);
    return std::string(what) + " must be a decimal number" + range + ", not " + quote(a.text);
  }
  return "";
}

std::string want_any_number(const ScenarioArg& a, const char* what) {
  if (!parse_scenario_number(a.text))
    return std::string(what) + " must be a decimal number, not " + quote(a.text);
  return "";
}

// The message lists the words in the order the caller gives them, for example: the focus must be
// one of lost, back, not "gone".
std::string want_one_of(const ScenarioArg& a, const char* what,
                        std::initializer_list<const char*> words) {
  std::string list;
  for (const char* w : words) {
    if (a.is(w)) return "";
    if (!list.empty()) list += ", ";
    list += w;
  }
  return std::string(what) + " must be one of " + list + ", not " + quote(a.text);
}

std::string want_name(const ScenarioArg& a, const char* what) {
  return a.text.empty() ? std::string(what) + " must not be empty" : "";
}

// A quoted "@x" and a lone @ are refused as well, because ScenarioArg::file() gives nothing for
// them. Whether the file can be read turns out only when the command runs.
std::string want_file(const ScenarioArg& a, const char* what) {
  if (!a.file()) return std::string(what) + " must be @FILE (a file next to the script), not " +
                        quote(a.text);
  return "";
}

// Accepts 1 to 20 letters from A to Z. The runner compares the method with received requests
// letter for letter, so `get` is refused here instead of silently matching no GET request.
std::string want_method(const ScenarioArg& a) {
  if (a.text.empty() || a.text.size() > 20) return "METHOD must be a word such as GET or POST";
  for (char c : a.text)
    if (c < 'A' || c > 'Z')
      return "METHOD must be upper-case letters such as GET or POST, not " + quote(a.text);
  return "";
}

std::string want_target(const ScenarioArg& a) {
  if (a.text.empty() || a.text[0] != '/')
    return "TARGET must be a path with query starting with /, not " + quote(a.text);
  for (char c : a.text) {
    // A quoted word can hold blanks and, through \n, a newline. Neither can stand inside the
    // target of an HTTP request line, so such a target could not match a request.
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return "TARGET must not hold blanks or control characters";
  }
  return "";
}

// A path under the output folder: relative, without "..".
std::string want_relative_path(const ScenarioArg& a, const char* what) {
  if (a.text.empty()) return std::string(what) + " must not be empty";
  // Whole path components are compared: a..b passes, while a/../b is refused although it would
  // stay inside. This looks only at the text as written; the runner resolves the final path again
  // before it writes.
  std::filesystem::path p(a.text);
  if (p.is_absolute()) return std::string(what) + " must be relative to the output folder";
  for (const auto& part : p)
    if (part == "..") return std::string(what) + " must not leave the output folder (\"..\")";
  return "";
}

std::string want_orientation(const ScenarioArg& a) {
  return want_one_of(a, "ORIENTATION",
                     {"portrait", "portrait-upside-down", "landscape-left", "landscape-right"});
}

std::string want_bool(const ScenarioArg& a, const char* what) {
  return want_one_of(a, what, {"true", "false"});
}

// The caller's list is built in full before this runs, so a failed check does not keep the later
// ones from being evaluated. An optional argument therefore needs its own size test inside the
// list, as `screen` has for ORIENTATION. The first message in list order wins.
std::string first_error(std::initializer_list<std::string> errors) {
  for (const std::string& e : errors)
    if (!e.empty()) return e;
  return "";
}

// Built on the first call and shared from then on. The keys are full command names with exactly
// one blank between the two words, which is the form make_command puts together. A new row also
// needs a branch in the runner, which otherwise ends the run with "the runner does not know".
const std::map<std::string, Shape>& shapes() {
  static const std::map<std::string, Shape> table = [] {
    std::map<std::string, Shape> t;
    constexpr std::size_t any = SIZE_MAX;
    // Setting up.
    t["screen"] = {2, 3, "screen W H [ORIENTATION]", [](const Args& a) {
                     return first_error({want_int(a[0], "W", 1, 4096), want_int(a[1], "H", 1, 4096),
                                         a.size() > 2 ? want_orientation(a[2]) : ""});
                   }};
    t["clock"] = {1, 2, "clock YYYY-MM-DD HH:MM:SS", [](const Args& a) {
                    // The date-time may come as one quoted word or as two plain ones; both give
                    // the same text, such as "2024-05-01 09:30:00". The runner joins the words in
                    // the same way, so the two places have to agree.
                    std::string text = a[0].text;
                    if (a.size() == 2) text += " " + a[1].text;
                    if (!LocalDateTime::parse(text))
                      return "the date-time must be a real YYYY-MM-DD HH:MM:SS, not " + quote(text);
                    return std::string();
                  }};
    // N starts at 1 because the runner divides 1.0 by it to get the frame time.
    t["fps"] = {1, 1, "fps N", [](const Args& a) { return want_int(a[0], "N", 1, 1000); }};
    t["seed"] = {1, 1, "seed N", [](const Args& a) {
                   uint64_t v;
                   const std::string& s = a[0].text;
                   // from_chars takes no minus sign for an unsigned type, so -1 is refused, and a
                   // number beyond 64 bits sets ec. Comparing end with the end of the text catches
                   // trailing characters, as in 12x. The value itself is dropped; the runner reads
                   // the text again.
                   auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
                   if (s.empty() || ec != std::errc() || end != s.data() + s.size())
                     return "N must be a whole number from 0 to 18446744073709551615, not " +
                            quote(s);
                   return std::string();
                 }};
    t["settings set"] = {2, 2, "settings set KEY VALUE", {}};
    t["settings delete"] = {1, 1, "settings delete KEY", {}};
    // The meaning of the later arguments depends on BODY, so these checks return one after the
    // other instead of sharing one first_error list.
    t["stub"] = {3, 5, "stub METHOD TARGET BODY [STATUS [CONTENT-TYPE]]", [](const Args& a) {
                   std::string e = first_error({want_method(a[0]), want_target(a[1])});
                   if (!e.empty()) return e;
                   const ScenarioArg& body = a[2];
                   if (body.is("!fail") || body.is("!wait")) {
                     if (a.size() > 3) return body.text + " takes no STATUS or CONTENT-TYPE";
                     return std::string();
                   }
                   // A misspelt action such as !fial is reported instead of being served as a
                   // body. In quotes, text like "!x" is an ordinary body.
                   if (!body.quoted && !body.text.empty() && body.text[0] == '!')
                     return "unknown stub action " + quote(body.text) + " (!fail or !wait)";
                   // ScenarioArg::file() gives nothing for a lone @, so without this test the stub
                   // would answer with the literal text @.
                   if (!body.quoted && body.text == "@") return std::string("@FILE needs a file");
                   if (a.size() > 3) {
                     e = want_int(a[3], "STATUS", 200, 599);
                     if (!e.empty()) return e;
                   }
                   if (a.size() > 4) {
                     if (a[4].text.empty()) return std::string("CONTENT-TYPE must not be empty");
                     // The raw line has passed check_text already, but \n in a quoted word has
                     // become a real newline since then, and that would break the header line in
                     // two.
                     for (char c : a[4].text)
                       if (static_cast<unsigned char>(c) < 0x20)
                         return std::string("CONTENT-TYPE must not hold control characters");
                   }
                   return std::string();
                 }};
    t["file"] = {2, 2, "file PATH @FILE", [](const Args& a) {
                   return first_error({want_name(a[0], "PATH"), want_file(a[1], "the content")});
                 }};
    // Running.
    t["start"] = {0, 0, "start", {}};
    t["load"] = {1, 1, "load SCENE", [](const Args& a) { return want_name(a[0], "SCENE"); }};
    // Without N the runner runs one frame. 0 is accepted, and the upper bound keeps the runner's
    // conversion to int within range.
    t["frame"] = {0, 1, "frame [N]", [](const Args& a) {
                    return a.empty() ? "" : want_int(a[0], "N", 0, 1000000);
                  }};
    t["wait"] = {1, 1, "wait SECONDS",
                 [](const Args& a) { return want_number(a[0], "SECONDS", 0, 86400); }};
    t["click"] = {1, 1, "click PATH", [](const Args& a) { return want_name(a[0], "PATH"); }};
    t["type"] = {2, 2, "type PATH TEXT", [](const Args& a) { return want_name(a[0], "PATH"); }};
    t["slide"] = {2, 2, "slide PATH VALUE", [](const Args& a) {
                    return first_error({want_name(a[0], "PATH"), want_any_number(a[1], "VALUE")});
                  }};
    t["key"] = {1, 1, "key NAME", [](const Args& a) { return want_name(a[0], "NAME"); }};
    t["focus"] = {1, 1, "focus lost|back",
                  [](const Args& a) { return want_one_of(a[0], "the focus", {"lost", "back"}); }};
    // The arguments after OPERATION are free text, since only the object that receives the call
    // can tell which ones fit.
    t["call"] = {2, any, "call OBJECT OPERATION [ARG...]", [](const Args& a) {
                   return first_error({want_name(a[0], "OBJECT"), want_name(a[1], "OPERATION")});
                 }};
    t["ar track"] = {2, 2, "ar track IMAGE STATE", [](const Args& a) {
                       return first_error(
                           {want_name(a[0], "IMAGE"), want_one_of(a[1], "STATE", {"0", "1", "2"})});
                     }};
    t["ar colour"] = {2, 2, "ar colour IMAGE @FILE", [](const Args& a) {
                        return first_error({want_name(a[0], "IMAGE"), want_file(a[1], "the picture")});
                      }};
    t["ar pose"] = {7, 7, "ar pose IMAGE X Y Z PITCH YAW ROLL", [](const Args& a) {
                      return first_error(
                          {want_name(a[0], "IMAGE"), want_any_number(a[1], "X"),
                           want_any_number(a[2], "Y"), want_any_number(a[3], "Z"),
                           want_any_number(a[4], "PITCH"), want_any_number(a[5], "YAW"),
                           want_any_number(a[6], "ROLL")});
                    }};
    t["ar camera"] = {3, 3, "ar camera rgba|yuv W H", [](const Args& a) {
                        return first_error({want_one_of(a[0], "FORMAT", {"rgba", "yuv"}),
                                            want_int(a[1], "W", 1, 8192),
                                            want_int(a[2], "H", 1, 8192)});
                      }};
    t["screenshot"] = {1, 1, "screenshot FILE",
                       [](const Args& a) { return want_relative_path(a[0], "FILE"); }};
    t["restart"] = {0, 0, "restart", {}};
    // Checking.
    t["expect scene"] = {1, 1, "expect scene SCENE",
                         [](const Args& a) { return want_name(a[0], "SCENE"); }};
    t["expect log"] = {2, 2, "expect log info|error TEXT", [](const Args& a) {
                         return want_one_of(a[0], "LEVEL", {"info", "error"});
                       }};
    t["expect nolog"] = {1, 1, "expect nolog TEXT", {}};
    t["expect ui"] = {3, 3, "expect ui PATH PROPERTY VALUE", [](const Args& a) {
                        std::string e = first_error(
                            {want_name(a[0], "PATH"),
                             want_one_of(a[1], "PROPERTY",
                                         {"text", "visible", "touchable", "enabled", "icon", "x",
                                          "y", "width", "height", "rotation", "value"})});
                        if (!e.empty()) return e;
                        // The kind of VALUE depends on PROPERTY: true or false for the three
                        // flags, free text for text and icon, a number for the rest. The property
                        // names above have to match the branches of expect_ui in the runner.
                        const std::string& p = a[1].text;
                        if (p == "visible" || p == "touchable" || p == "enabled")
                          return want_bool(a[2], "VALUE");
                        if (p != "text" && p != "icon") return want_any_number(a[2], "VALUE");
                        return std::string();
                      }};
    t["expect controller"] = {2, 2, "expect controller [PATH.]NAME INDEX", [](const Args& a) {
                                return first_error({want_name(a[0], "NAME"),
                                                    want_int(a[1], "INDEX", 0, 1000000)});
                              }};
    t["expect transition"] = {2, 2, "expect transition NAME playing|stopped", [](const Args& a) {
                                return first_error({want_name(a[0], "NAME"),
                                                    want_one_of(a[1], "the state",
                                                                {"playing", "stopped"})});
                              }};
    t["expect settings"] = {2, 2, "expect settings KEY VALUE|absent", {}};
    t["expect record"] = {2, 2, "expect record FIELD VALUE",
                          [](const Args& a) { return want_name(a[0], "FIELD"); }};
    t["expect request"] = {2, 3, "expect request METHOD TARGET [COUNT]", [](const Args& a) {
                             return first_error({want_method(a[0]), want_target(a[1]),
                                                 a.size() > 2 ? want_int(a[2], "COUNT", 0, 1000000)
                                                              : ""});
                           }};
    t["expect norequest"] = {2, 2, "expect norequest METHOD TARGET", [](const Args& a) {
                               return first_error({want_method(a[0]), want_target(a[1])});
                             }};
    t["expect upload"] = {2, 2, "expect upload PART VALUE|@FILE",
                          [](const Args& a) { return want_name(a[0], "PART"); }};
    t["expect file"] = {2, 2, "expect file PATH exists|absent", [](const Args& a) {
                          return first_error({want_name(a[0], "PATH"),
                                              want_one_of(a[1], "the state", {"exists", "absent"})});
                        }};
    t["expect object"] = {2, 2, "expect object NAME active|inactive|absent", [](const Args& a) {
                            return first_error(
                                {want_name(a[0], "NAME"),
                                 want_one_of(a[1], "the state", {"active", "inactive", "absent"})});
                          }};
    t["expect browser"] = {1, 1, "expect browser URL",
                           [](const Args& a) { return want_name(a[0], "URL"); }};
    t["expect orientation"] = {1, 1, "expect orientation ORIENTATION",
                               [](const Args& a) { return want_orientation(a[0]); }};
    return t;
  }();
  return table;
}

// The sub-commands of a command with sub-commands, for messages; "" for a plain command.
std::string sub_commands(const std::string& head) {
  std::string list;
  for (const auto& [name, shape] : shapes()) {
    // The blank after head must be there, so a name that merely begins with the same letters is
    // left out. The map is sorted, so `settings` gives "delete, set".
    if (name.size() > head.size() && name.compare(0, head.size(), head) == 0 &&
        name[head.size()] == ' ') {
      if (!list.empty()) list += ", ";
      list += name.substr(head.size() + 1);
    }
  }
  return list;
}

std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Turns the words of a non-empty line into a command; "" when it is one.
std::string make_command(std::vector<ScenarioArg> words, ScenarioCommand& command) {
  // words is never empty here, since parse_scenario skips lines without words. The reference stays
  // usable to the end because only the elements after the command name are moved out.
  const ScenarioArg& head = words[0];
  if (head.quoted) return "a command name is never quoted: " + quote(head.text);
  std::size_t taken = 1;
  std::string name = head.text;
  // A plain command is found at once. The first word of a two-word command is no key by itself, so
  // `ar track` is looked up again with its second word, and taken = 2 keeps that word out of the
  // arguments.
  if (!shapes().count(name)) {
    std::string subs = sub_commands(name);
    if (subs.empty()) return "unknown command " + quote(name);
    if (words.size() < 2 || words[1].quoted)
      return name + ": expected one of " + subs;
    name += " " + words[1].text;
    if (!shapes().count(name))
      return head.text + ": unknown " + quote(words[1].text) + " (one of " + subs + ")";
    taken = 2;
  }
  const Shape& shape = shapes().at(name);
  Args args(std::make_move_iterator(words.begin() + static_cast<std::ptrdiff_t>(taken)),
            std::make_move_iterator(words.end()));
  // The wording follows the limits: `screen 640` gives "expected 2 to 3 arguments, got 1", `frame
  // 1 2` gives "at most 1 argument, got 2", and `call door` gives "at least 2 arguments, got 1".
  if (args.size() < shape.min_args || args.size() > shape.max_args) {
    std::string expected =
        shape.min_args == shape.max_args ? plural(shape.min_args, "argument")
        : shape.max_args == SIZE_MAX ? "at least " + plural(shape.min_args, "argument")
        : shape.min_args == 0        ? "at most " + plural(shape.max_args, "argument")
            : std::to_string(shape.min_args) + " to " + plural(shape.max_args, "argument");
    return name + ": expected " + expected + ", got " + std::to_string(args.size()) +
           " (usage: " + shape.usage + ")";
  }
  if (shape.check) {
    std::string e = shape.check(args);
    if (!e.empty()) return name + ": " + e;
  }
  // command is filled only after every test has passed; on an error its name and args stay as the
  // caller made them.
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

// The name after an unquoted @, so @a.json gives a.json. Quotes turn the same characters into
// plain text, which is how a script writes a value that really begins with @.
std::optional<std::string> ScenarioArg::file() const {
  if (quoted || text.size() < 2 || text[0] != '@') return std::nullopt;
  return text.substr(1);
}

std::optional<int64_t> parse_scenario_int(std::string_view text) {
  int64_t v;
  if (text.empty() || text[0] == '+') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Accepts forms such as -2.5, .5 and 1e3, but no leading plus. The character filter only keeps out
// words and hexadecimal; from_chars then decides about the order, so 1-2 passes the filter and
// fails because parsing stops at the minus.
std::optional<double> parse_scenario_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text[0] == '-' ? text.substr(1) : text;
  // Plain decimals only: no "inf", "nan" or hexadecimal forms.
  if (digits.empty() || !((digits[0] >= '0' && digits[0] <= '9') || digits[0] == '.'))
    return std::nullopt;
  for (char c : digits)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
      return std::nullopt;
  double v;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A number too large for a double, such as 1e400, sets ec and is refused like malformed text.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// Cuts a line into words at blanks. In a plain word quotes and backslashes are ordinary
// characters, while # ends it and starts a comment, so `frame 3#x` gives the words frame and 3. A
// # that is meant literally, for instance in an address, needs a quoted word.
SplitLine split_scenario_line(std::string_view line) {
  SplitLine out;
  std::size_t i = 0;
  // Words read before the fault are dropped, so a result with an error holds no partial line.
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
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          word.text += c;
          continue;
        }
        // A backslash at the very end of the line leaves the loop with closed still false and is
        // reported as a quote that is not closed.
        if (i >= line.size()) break;
        // Both the backslash and this character have been consumed, so i - 1 in the message below
        // is the column of the backslash counted from 1.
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
      // "a"b is refused instead of being joined into one word or split into two.
      if (i < line.size() && !is_blank(line[i]) && line[i] != '#')
        return fail("text right after the closing quote at column " + std::to_string(i + 1));
    } else {
      while (i < line.size() && !is_blank(line[i]) && line[i] != '#') word.text += line[i++];
    }
    // The word is added even when its text is empty, which lets "" stand for an empty argument, as
    // in `settings set KEY ""`.
    out.words.push_back(std::move(word));
  }
  return out;
}

// Parses a whole script. file goes into messages and folder is kept for the runner, which looks up
// @FILE names there. On an error the result holds no commands, so a script is run whole or not at
// all.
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
  // A UTF-8 byte order mark would otherwise stick to the first word and turn it into an unknown
  // command.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    // Without a final newline end is npos: substr then takes the rest, and text becomes empty,
    // which ends the loop. Blank and comment lines are counted too, so line_number matches what an
    // editor shows.
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Lines may end in CR LF. check_text would refuse the CR as a control character, so it goes
    // first; a CR elsewhere in the line is still an error.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    auto fail = [&](const std::string& reason) {
      result.error = file + ":" + std::to_string(line_number) + ": " + reason;
      result.script.commands.clear();
      return result;
    };
    if (std::string e = check_text(line); !e.empty()) return fail(e);
    SplitLine split = split_scenario_line(line);
    if (!split.error.empty()) return fail(split.error);
    if (split.words.empty()) continue;
    ScenarioCommand command;
    command.line = line_number;
    // The line as written, including a trailing comment, is kept for the runner's report.
    command.source = std::string(trim(line));
    if (std::string e = make_command(std::move(split.words), command); !e.empty()) return fail(e);
    result.script.commands.push_back(std::move(command));
  }
  return result;
}

ScenarioParse load_scenario(const std::string& path) {
  // For a bare file name the folder is empty; the runner then leaves @FILE names relative to the
  // working directory.
  std::string folder = std::filesystem::path(path).parent_path().string();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    ScenarioParse result;
    result.script.file = path;
    result.error = path + ": is a folder, not a script";
    return result;
  }
  auto size = std::filesystem::file_size(path, ec);
  // The size is tested before reading, so an oversized file is not loaded into memory. If the size
  // cannot be found, for example because the file does not exist, read_text below supplies the
  // reason.
  if (!ec && size > kMaxScriptBytes) {
    ScenarioParse result;
    result.script.file = path;
    result.error = path + ": too large (" + std::to_string(size) +
                   " bytes; a script has at most 16 MiB)";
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

// Writes text the way a script would quote it, so split_scenario_line reads the result back as the
// same text. For example, a"b becomes "a\"b", and a newline becomes \n, which keeps messages on
// one line.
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
