/*
 * Checks how the JSON of a screen package becomes a tree of nodes, and that input which doesn't
 * fit ends as an error text instead of an exception. load_screen_package() reads a file and takes
 * a default name and the folder from its path, while parse_screen_package() takes the text and a
 * label for it, so the depth and damage tests can work in memory. Both return a LoadedPackage, and
 * ok() tells whether its root or its error is the part to read. Files written by the tests go into
 * a temporary folder; the home package is read from the source tree.
 */
#include "platform/ui/ui_package.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/ui_font.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

using snowy::testing::TempDir;

std::string write_file(const TempDir& dir, const std::string& name, const std::string& text) {
  std::string path = dir / name;
  // Binary mode keeps the bytes as given, including line ends and invalid UTF-8. The temporary
  // stream closes at the end of this statement, so the file is complete before its path is
  // returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators copy raw bytes and don't skip whitespace as formatted reading would. A
  // file that can't be opened yields an empty string, which the caller has to check.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One of each kind of node, with the keys the app relies on.
constexpr const char* kFixture = R"({
  "package": "fixture",
  "width": 750, "height": 1334,
  "pictures": {"ui://fixture/star": {"shape": "star", "color": "#ffcc00"}},
  "controllers": [{"name": "tab", "pages": 3, "selected": 1}],
  "transitions": [{"name": "intro", "duration": 2, "autoplay": true,
                   "steps": [{"at": 0, "target": "title", "alpha": [0, 1], "until": 1}]}],
  "children": [
    {"kind": "text_field", "name": "title", "x": 10, "y": 20, "width": 300, "height": 40,
     "text": "雪國列車", "font_size": 36, "align": "center", "color": "#123456"},
    {"kind": "button", "name": "go", "x": 5, "y": 100, "width": 200, "height": 80,
     "enabled": false, "icon": "ui://fixture/star", "sound": "ui://fixture/click",
     "on_click": [{"controller": "tab", "page": "next"}, {"play": "intro"}]},
    {"kind": "text_input", "name": "phone", "placeholder": "手機號碼", "touchable": false},
    {"kind": "slider", "name": "volume", "min": 10, "max": 20, "value": 15},
    {"kind": "loader", "name": "poster", "url": "https://example.invalid/p.png"},
    {"kind": "image", "name": "star", "icon": "ui://fixture/star", "visible": false},
    {"kind": "list", "name": "items", "gap": 5, "children": [
      {"kind": "button", "name": "a", "height": 30},
      {"kind": "button", "name": "b", "height": 30}]},
    {"kind": "component", "name": "card", "pages": {"controller": "tab", "show": [0, 2]},
     "children": [{"kind": "text_field", "name": "inner", "text": "x"}]}
  ]
})";

TEST(UiPackage, LoadsEveryKindOfNodeFromAFile) {
  TempDir dir;
  LoadedPackage loaded = load_screen_package(write_file(dir, "fixture.json", kFixture));
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  UiNode& root = *loaded.root;
  EXPECT_EQ(root.width(), 750);
  EXPECT_EQ(root.height(), 1334);
  // The pointer is asserted first because the next lines dereference it.
  ASSERT_NE(root.package(), nullptr);
  EXPECT_EQ(root.package()->name, "fixture");
  // The directory comes from the path of the file that was loaded, not from anything in the JSON.
  EXPECT_EQ(root.package()->directory, dir.path());
  EXPECT_NE(root.package()->picture("ui://fixture/star"), nullptr);

  UiNode* title = root.child("title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->kind(), UiKind::text_field);
  EXPECT_EQ(title->x(), 10);
  EXPECT_EQ(title->y(), 20);
  EXPECT_EQ(title->text(), "雪國列車");
  EXPECT_EQ(title->style().align, TextAlign::center);
  // Six digits leave alpha at 255. The parentheses around the colour keep the macro from splitting
  // its arguments at the commas inside the braces.
  EXPECT_EQ(title->style().color, (Rgba{0x12, 0x34, 0x56, 255}));

  UiNode* go = root.child("go");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->kind(), UiKind::button);
  EXPECT_FALSE(go->enabled());
  EXPECT_EQ(go->icon(), "ui://fixture/star");
  // Loading stores the actions without running them: the tab is still on its selected page 1
  // below, and "intro" isn't playing.
  EXPECT_EQ(go->click_actions().size(), 2u);

  EXPECT_FALSE(root.child("phone")->touchable());
  EXPECT_EQ(root.child("phone")->placeholder(), "手機號碼");
  UiNode* volume = root.child("volume");
  EXPECT_EQ(volume->min_value(), 10);
  EXPECT_EQ(volume->max_value(), 20);
  EXPECT_EQ(volume->value(), 15);
  EXPECT_EQ(root.child("poster")->url(), "https://example.invalid/p.png");
  EXPECT_FALSE(root.child("star")->visible());

  // List items are laid out in a column with the gap, whatever their own y.
  UiNode* items = root.child("items");
  ASSERT_EQ(items->item_count(), 2u);
  // The second item starts below the first one's height plus the gap: 30 + 5 = 35.
  EXPECT_EQ(items->item(1)->y(), 35);

  ASSERT_NE(root.controller("tab"), nullptr);
  EXPECT_EQ(root.controller("tab")->page_count(), 3);
  EXPECT_EQ(root.controller("tab")->selected_index(), 1);
  EXPECT_FALSE(root.child("card")->shown());  // bound to pages 0 and 2

  Transition* intro = root.transition("intro");
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->duration(), 2);
  EXPECT_TRUE(intro->autoplay);
  EXPECT_FALSE(intro->playing());  // the panel plays it, not the loader
}

TEST(UiPackage, NameDefaultsToTheFileName) {
  TempDir dir;
  // This JSON has no "package" key, so the file name without its extension names both the root
  // node and the package.
  LoadedPackage loaded = load_screen_package(write_file(dir, "scan.json", R"({"width": 1})"));
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  EXPECT_EQ(loaded.root->name(), "scan");
  EXPECT_EQ(loaded.root->package()->name, "scan");
}

// Every bad package is an error that names the file and says where and what, never a throw.
TEST(UiPackage, BadPackagesGiveClearErrors) {
  struct Case {
    // The text is written to the file byte for byte, so cases may hold broken syntax or bytes that
    // aren't UTF-8.
    std::string json;
    // Each part may occur anywhere in the error, so a case can pin the place and the reason
    // without the wording between them.
    std::vector<std::string> expected;  // parts of the error after "<file>: "
  };
  // Nodes are named by their dotted path, as in "a.b", and a node without a name by its index, as
  // in "children[0] of the root". Columns count from 1: an unexpected token is reported at its
  // end, but a number out of range at its start, so 1e400 after the six characters of ' "x": '
  // gives column 7. The huge page count is 2^64 - 1, which fits an unsigned 64-bit integer but not
  // an int; it has to be refused rather than wrapped to a small or negative count.
  const std::vector<Case> cases = {
      {"{\"width\": 10,\n \"children\": [\n  {\"kind\": \"button\" \"name\": \"b\"}]}",
       {"invalid JSON at line 3, column 26", "unexpected string literal"}},  // end of "name"
      {"", {"invalid JSON at line 1"}},
      {"[1, 2]", {"the package: must be a JSON object"}},
      {R"({"children": [{"kind": "button", "name": "b", "colour": "#fff"}]})",
       {"node \"b\": unknown key \"colour\""}},
      {R"({"children": [{"kind": "component", "name": "a", "children": [
          {"kind": "button", "name": "b", "widht": 3}]}]})",
       {"node \"a.b\": unknown key \"widht\""}},
      {R"({"colour": "#fff"})", {"the package: unknown key \"colour\""}},
      {R"({"width": "100"})", {"the root: \"width\" must be a number"}},
      {R"({"children": [{"kind": "button", "name": "b", "visible": 1}]})",
       {"node \"b\": \"visible\" must be true or false"}},
      {R"({"children": [{"kind": "button", "name": "b", "text": 5}]})",
       {"node \"b\": \"text\" must be text"}},
      {R"({"children": [{"kind": "button", "name": "b", "fill": "#12"}]})",
       {"node \"b\": \"fill\" must be a colour"}},
      {R"({"children": [{"kind": "button", "name": "b", "align": "middle"}]})",
       {"node \"b\": \"align\" must be one of left, center, right"}},
      {R"({"children": [{"kind": "knob", "name": "k"}]})", {"node \"k\": unknown kind \"knob\""}},
      {R"({"children": [{"kind": "button"}]})", {"children[0] of the root: missing name"}},
      {R"({"children": {"kind": "button"}})", {"\"children\" must be an array"}},
      {R"({"children": [{"kind": "button", "name": "b", "width": -1}]})",
       {"node \"b\": \"width\" must not be negative"}},
      {"{\"children\": [{\"kind\": \"button\", \"name\": \"b\",\n \"x\": 1e400}]}",
       {"invalid JSON at line 2, column 7: number out of range 1e400"}},
      {R"({"controllers": [{"name": "c", "pages": 2, "selected": 2}]})",
       {"controller \"c\": \"selected\" out of range"}},
      {R"({"controllers": [{"name": "c", "pages": 18446744073709551615}]})",
       {"controller \"c\" needs \"pages\""}},
      {R"({"children": [{"kind": "button", "name": "b", "pages": {"controller": "c", "show": [0]}}]})",
       {"node \"b\": pages: no enclosing component has a controller \"c\""}},
      {R"({"controllers": [{"name": "c", "pages": 2}],
          "children": [{"kind": "button", "name": "b", "pages": {"controller": "c", "show": [2]}}]})",
       {"node \"b\": pages: page 2 out of range"}},
      {R"({"children": [{"kind": "button", "name": "b", "on_click": [{"play": "nope"}]}]})",
       {"node \"b\": on_click: no transition \"nope\""}},
      {R"({"children": [{"kind": "button", "name": "b", "on_click": [{"controller": "c", "page": 0}]}]})",
       {"node \"b\": on_click: no controller \"c\""}},
      {R"({"transitions": [{"name": "t", "duration": 1, "steps": [{"at": 2, "visible": true}]}]})",
       {"transition \"t\"", "step times must lie within 0 and the duration"}},
      {R"({"transitions": [{"name": "t", "duration": 1, "steps": [{"target": "x", "alpha": 1}]}]})",
       {"transition \"t\": no target \"x\""}},
      {R"({"transitions": [{"name": "t", "duration": 1, "steps": [{"at": 0, "visibel": true}]}]})",
       {"the root: transition \"t\": step: unknown key \"visibel\""}},
      {R"({"transitions": [{"name": "t", "duration": 1, "steps": [{"alpha": 1, "x": 2}]}]})",
       {"a step sets exactly one property"}},
      {R"({"pictures": {"ui://p": {"file": "../secret.png"}}})",
       {"picture \"ui://p\": \"file\" must be a path inside the package's folder"}},
      {R"({"pictures": {"ui://p": {"file": "missing.png"}}})", {"picture \"ui://p\": no file"}},
      {R"({"pictures": {"ui://p": {"shape": "blob"}}})", {"unknown shape \"blob\""}},
      {R"({"pictures": {"p": {"shape": "star"}}})", {"addresses start with \"ui://\""}},
      {R"({"sounds": {"ui://s": {"file": "../../etc/passwd"}}})",
       {"sound \"ui://s\": \"file\" must be a path inside the streaming assets"}},
      {R"({"sounds": {"ui://s": {"file": "media/a.wav", "volume": 1}}})",
       {"sound \"ui://s\": unknown key \"volume\""}},
      {R"({"sounds": {"s": {"file": "media/a.wav"}}})", {"addresses start with \"ui://\""}},
      {"{\"text\": \"\xff\xfe\"}", {"invalid JSON at line 1"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Each case overwrites the same file, since opening it for output discards the old content.
    std::string path = write_file(dir, "bad.json", c.json);
    LoadedPackage loaded;
    // The result is declared before the macro so that it can still be read after it. An exception
    // ends the test here, with the JSON of the case in the trace.
    ASSERT_NO_THROW(loaded = load_screen_package(path));
    EXPECT_FALSE(loaded.ok());
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(loaded.error.rfind(path + ": ", 0), 0u) << loaded.error;
    for (const std::string& part : c.expected)
      EXPECT_NE(loaded.error.find(part), std::string::npos) << loaded.error;
  }
}

// What the JSON library quotes back can be megabytes long or not UTF-8; the error stays a short
// line of readable text.
TEST(UiPackage, JsonErrorsAreShortAndReadable) {
  // In turn these are a very long string that is never closed, invalid bytes followed by a control
  // character, a number of some hundred thousand digits that is out of range, and multi-byte
  // characters placed where shortening the quote could split one.
  const std::string cases[] = {
      "{\"text\": \"" + std::string(100000, 'a'), "{\"text\": \"\xff\xfe\x01\"}",
      "{\"x\": 1" + std::string(100000, '0') + "e999}",
      "{\"text\": \"" + std::string(38, 'a') + "雪國\x01\"}",  // cut inside a character
  };
  for (const std::string& json : cases) {
    LoadedPackage loaded = parse_screen_package(json, "long.json");
    ASSERT_FALSE(loaded.ok());
    // The trace is cut as well, so an error that failed to stay short wouldn't flood the test
    // output.
    SCOPED_TRACE(loaded.error.substr(0, 300));
    EXPECT_EQ(loaded.error.rfind("long.json: invalid JSON at line 1, column ", 0), 0u);
    EXPECT_LT(loaded.error.size(), 300u);
    // U+FFFD is the character that conventionally replaces undecodable bytes. Finding none means
    // that no character was cut in half and no raw byte was passed through.
    EXPECT_EQ(decode_utf8(loaded.error).find(U'\uFFFD'), std::u32string::npos);
    // Where char is signed, the bytes of multi-byte characters are negative. The first comparison
    // lets them pass, so only ASCII control characters fail.
    for (char c : loaded.error) EXPECT_FALSE(c >= 0 && c < 0x20);
  }
}

TEST(UiPackage, FilesThatCannotBeReadAreErrors) {
  TempDir dir;
  LoadedPackage missing = load_screen_package(dir / "none.json");
  EXPECT_EQ(missing.error, dir / "none.json" + ": no such package file");
  // A folder exists but holds no text to read, so it has to fail in another way than a missing
  // file. Only the leading path is pinned, not the reason.
  LoadedPackage folder = load_screen_package(dir.path());
  EXPECT_FALSE(folder.ok());
  EXPECT_EQ(folder.error.rfind(dir.path() + ": ", 0), 0u) << folder.error;
}

TEST(UiPackage, DeepNestingIsAnErrorNotACrash) {
  // Code that recursed once per bracket without a limit could exhaust the stack here, so the depth
  // has to be checked while parsing, before any node is built.
  std::string brackets(200000, '[');
  LoadedPackage loaded = parse_screen_package(brackets, "deep.json");
  EXPECT_EQ(loaded.error.rfind("deep.json: nested too deeply at line 1", 0), 0u) << loaded.error;

  // Nodes nested a hundred levels deep: within the limit they load, past it they are refused.
  auto nested = [](int levels) {
    // Each level adds an object and an array, so JSON depth grows twice as fast as node depth.
    // With the root's object and array and the leaf's object, 60 levels make 2 + 120 + 1 = 123
    // nested containers, and 5000 levels make 10003.
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += R"({"kind": "component", "name": "n", "children": [)";
      close += "]}";
    }
    return R"({"children": [)" + open + R"({"kind": "button", "name": "leaf"})" + close + "]}";
  };
  LoadedPackage ok = parse_screen_package(nested(60), "ok.json");
  ASSERT_TRUE(ok.ok()) << ok.error;
  // Each level is a component, which child() doesn't enter, so the leaf is searched for with
  // find_descendant().
  EXPECT_NE(ok.root->find_descendant("leaf"), nullptr);
  LoadedPackage deep = parse_screen_package(nested(5000), "deep.json");
  EXPECT_NE(deep.error.find("nested too deeply"), std::string::npos) << deep.error;
}

// Random bytes, and the real home package with bytes flipped, cut or dropped: each one loads or
// is an error naming its source, and never throws or crashes (the sanitizer build checks memory).
TEST(UiPackage, DamagedPackagesNeverCrash) {
  // The seed is fixed and the standard defines this generator's sequence, so a failing round comes
  // back on the next run. Drawing with % keeps that true across libraries, whereas the standard
  // distributions may differ between them. Adding or removing a draw changes all the input after
  // it.
  std::mt19937 rng(20261223);
  std::string home = read_file(SNOWY_SOURCE_DIR "/assets/ui/home.json");
  // An empty text would also make the modulo by its size below a division by zero.
  ASSERT_FALSE(home.empty());
  auto check = [](const std::string& bytes) {
    LoadedPackage loaded;
    // A fatal assertion leaves only this lambda, so the loops go on to the next input after a
    // failure.
    ASSERT_NO_THROW(loaded = parse_screen_package(bytes, "damaged.json"));
    if (!loaded.ok()) {
      EXPECT_EQ(loaded.error.rfind("damaged.json: ", 0), 0u) << loaded.error;
    }
  };
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 0 to 599, so the empty input can occur too.
    std::string noise(rng() % 600, '\0');
    // The cast keeps the low byte, so bytes of every value can appear, zero included.
    for (char& c : noise) c = static_cast<char>(rng());
    check(noise);
  }
  // These are the characters that JSON syntax is made of, with a few that appear in colours and
  // escapes. Replacing with them gives text that is nearly valid and gets further into the loader
  // than plain noise.
  const std::string alphabet = "{}[]\",:0123456789.-+eE truefalsnul#\\";
  for (int i = 0; i < 400; ++i) {
    std::string bytes = home;
    // One to four edits build on each other, each choosing its place in what the last one left.
    for (int edits = 1 + rng() % 4; edits > 0; --edits) {
      size_t at = rng() % bytes.size();
      switch (rng() % 3) {
        case 0:
          bytes[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          // Erasing near the end is fine, as the count is cut to the characters that remain.
          bytes.erase(at, 1 + rng() % 8);
          break;
        default:
          bytes.resize(at);
          break;
      }
      // Cutting at position 0 leaves nothing, and the next edit would then take a number modulo
      // zero. The empty text is still checked below.
      if (bytes.empty()) break;
    }
    check(bytes);
  }
}

TEST(UiPackage, TheHomePackageLoads) {
  LoadedPackage loaded = load_screen_package(SNOWY_SOURCE_DIR "/assets/ui/home.json");
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  EXPECT_EQ(loaded.root->width(), 750);
  EXPECT_EQ(loaded.root->height(), 1334);
  // The names mix traditional and simplified characters and must match the package exactly.
  // child() looks through groups but not components, so moving one of these nodes into a component
  // would fail here.
  for (const char* name : {"童趣魔箱", "上傳填色作品", "喜欢站", "感恩站", "希望站", "天数"}) {
    UiNode* n = loaded.root->child(name);
    ASSERT_NE(n, nullptr) << name;
  }
  EXPECT_EQ(loaded.root->child("喜欢站")->kind(), UiKind::button);
}

TEST(UiPackage, ParsesColours) {
  // In the short form each digit is doubled, so f becomes ff, which is 255. In the longest form
  // the last pair is alpha: 0x40 is 64.
  EXPECT_EQ(parse_color("#fff"), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(parse_color("#102030"), (Rgba{16, 32, 48, 255}));
  EXPECT_EQ(parse_color("#10203040"), (Rgba{16, 32, 48, 64}));
  // Only 3, 6 or 8 digits after the "#" are shown to be accepted; 0, 4 and 7 are refused.
  // "#12345g" has a good length but a digit that isn't hexadecimal.
  for (const char* bad : {"", "#", "fff", "#ffff", "#12345g", "#1234567"})
    EXPECT_FALSE(parse_color(bad).has_value()) << bad;
}

}  // namespace
}  // namespace snowy
