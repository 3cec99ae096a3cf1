/*
 * Holds the fixed vocabulary of key names and answers two questions about it: whether a text is
 * exactly one of the names, and which name it matches when letter case is ignored. Both lookups
 * share one sorted set that is built on first use and not changed afterwards. The exact lookup
 * searches the set by order, while the case-blind one has to walk through it, because the set is
 * ordered by case-sensitive text.
 */
#include "platform/core/key_names.h"

#include <algorithm>
#include <set>

namespace snowy {
namespace {

// Combines the irregular names, written out below, with three regular families made by loops. The
// std::less<> comparator lets the set be searched with a std::string_view directly, without
// building a std::string for each lookup.
std::set<std::string, std::less<>> make_key_names() {
  std::set<std::string, std::less<>> names = {"Backspace",
                                              "Delete",
                                              "Tab",
                                              "Clear",
                                              "Return",
                                              "Pause",
                                              "Escape",
                                              "Space",
                                              "UpArrow",
                                              "DownArrow",
                                              "RightArrow",
                                              "LeftArrow",
                                              "Insert",
                                              "Home",
                                              "End",
                                              "PageUp",
                                              "PageDown",
                                              "Numlock",
                                              "CapsLock",
                                              "ScrollLock",
                                              "LeftShift",
                                              "RightShift",
                                              "LeftControl",
                                              "RightControl",
                                              "LeftAlt",
                                              "RightAlt",
                                              "AltGr",
                                              "LeftCommand",
                                              "RightCommand",
                                              "LeftWindows",
                                              "RightWindows",
                                              "Menu",
                                              "Help",
                                              "Print",
                                              "SysReq",
                                              "Break",
                                              "KeypadPeriod",
                                              "KeypadDivide",
                                              "KeypadMultiply",
                                              "KeypadMinus",
                                              "KeypadPlus",
                                              "KeypadEnter",
                                              "KeypadEquals",
                                              "Exclaim",
                                              "DoubleQuote",
                                              "Hash",
                                              "Dollar",
                                              "Percent",
                                              "Ampersand",
                                              "Quote",
                                              "LeftParen",
                                              "RightParen",
                                              "Asterisk",
                                              "Plus",
                                              "Comma",
                                              "Minus",
                                              "Period",
                                              "Slash",
                                              "Colon",
                                              "Semicolon",
                                              "Less",
                                              "Equals",
                                              "Greater",
                                              "Question",
                                              "At",
                                              "LeftBracket",
                                              "Backslash",
                                              "RightBracket",
                                              "Caret",
                                              "Underscore",
                                              "BackQuote",
                                              "LeftCurlyBracket",
                                              "Pipe",
                                              "RightCurlyBracket",
                                              "Tilde"};
  // Letter keys are named by the capital alone, so "A" is a key name and "a" is not.
  for (char c = 'A'; c <= 'Z'; ++c) names.insert(std::string(1, c));
  // Each digit gives two names because the main row and the keypad are separate keys: '1' yields
  // "Alpha1" and "Keypad1", while a bare "1" is not a name. The std::string wrapper is needed, as
  // adding a char to a literal would only move a pointer.
  for (char c = '0'; c <= '9'; ++c) {
    names.insert(std::string("Alpha") + c);
    names.insert(std::string("Keypad") + c);
  }
  // Gives "F1" to "F15". The name restarts from "F" in each pass, since += would otherwise pile up
  // the digits.
  for (int f = 1; f <= 15; ++f) {
    std::string name = "F";
    names.insert(name += std::to_string(f));
  }
  return names;
}

const std::set<std::string, std::less<>>& key_names() {
  // A function-local static is initialised once, on the first call, even if threads race for it.
  // It also avoids depending on the initialisation order of globals in other source files.
  static const std::set<std::string, std::less<>> names = make_key_names();
  return names;
}

// Folds only A to Z, which is enough for the ASCII names here. It does not depend on the locale
// and, unlike std::tolower, accepts negative char values.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_key_name(std::string_view name) { return key_names().contains(name); }

// Returns the set's own spelling, so "escape" gives "Escape" and "ALPHA1" gives "Alpha1". No two
// names in the set differ only in case, so at most one can match and the walking order does not
// affect the result.
std::string key_name_ignoring_case(std::string_view name) {
  for (const std::string& known : key_names()) {
    // The sizes must be compared first: this form of std::equal reads as many characters from name
    // as known has, and would run past the end of a shorter name.
    if (known.size() == name.size() &&
        std::equal(known.begin(), known.end(), name.begin(),
                   [](char a, char b) { return lower(a) == lower(b); }))
      return known;
  }
  return "";
}

}  // namespace snowy
