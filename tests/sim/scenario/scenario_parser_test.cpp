/*
 * Checks how scenario text becomes commands, from the single line up to the file.
 * split_scenario_line cuts a line into words and remembers which were quoted; parse_scenario
 * matches those words to commands, checks their arguments and keeps each command's line number and
 * source; load_scenario does the same for a file and adds its folder. An error at any of these
 * levels leaves no words or commands behind, so a script is taken whole or not at all. The error
 * texts are part of what is tested, down to the column.
 */
#include "sim/scenario/scenario_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace snowy::sim {
namespace {

// Drops the quoted mark and keeps the text, so that words compare with plain strings. Tests that
// care about quoting have to look at the words themselves.
std::vector<std::string> texts(const std::vector<ScenarioArg>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) out.push_back(a.text);
  return out;
}

TEST(ScenarioSplit, ResolvesQuotesEscapesAndComments) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  // A # starts a comment even in the middle of a bare word or right after a closing quote, so 3#no
  // gives 3, but inside quotes it is text. A pair of quotes with nothing between them is still a
  // word, an empty one, while a blank line has no words at all. Escapes are resolved inside quotes
  // only.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"# only a comment", {}},
      {"frame 3", {"frame", "3"}},
      {"  frame\t\t3  ", {"frame", "3"}},
      {"frame 3 # three frames", {"frame", "3"}},
      {"frame 3#no blank before the comment", {"frame", "3"}},
      {R"(type 名字 "two words")", {"type", "名字", "two words"}},
      {R"(type a "")", {"type", "a", ""}},
      {R"(type a "# not a comment")", {"type", "a", "# not a comment"}},
      {R"(type a "say \"hi\"")", {"type", "a", "say \"hi\""}},
      {R"(type a "back\\slash")", {"type", "a", "back\\slash"}},
      {R"(type a "line\nbreak")", {"type", "a", "line\nbreak"}},
      {R"(type a "x"# comment)", {"type", "a", "x"}},
      {R"(type a b"c)", {"type", "a", "b\"c"}},        // a quote inside a word is plain text
      {R"(type a C:\dir)", {"type", "a", "C:\\dir"}},  // so is a backslash outside quotes
  };
  for (const Case& c : cases) {
    SplitLine split = split_scenario_line(c.line);
    EXPECT_EQ(split.error, "") << c.line;
    EXPECT_EQ(texts(split.words), c.words) << c.line;
  }
}

// A bare absent is a keyword and a quoted one is the text itself, so is() refuses the quoted word
// although its text is the same. This is how a script can expect a setting whose value really is
// "absent".
TEST(ScenarioSplit, MarksQuotedWords) {
  SplitLine split = split_scenario_line(R"(expect settings "absent" absent)");
  // Stops here on a wrong count, since the lines below index into the words.
  ASSERT_EQ(split.words.size(), 4u);
  EXPECT_FALSE(split.words[1].quoted);
  EXPECT_TRUE(split.words[2].quoted);
  EXPECT_FALSE(split.words[2].is("absent"));
  EXPECT_TRUE(split.words[3].is("absent"));
}

TEST(ScenarioSplit, RejectsMalformedQuotes) {
  struct Case {
    std::string line;
    std::string error;
  };
  // Columns count from 1. In the first line the opening quote comes after the seven characters of
  // "type a ", so it is at column 8; in the third the backslash comes after the quote and "tab",
  // at 12; in the last the y follows a quoted x, at 11. The second line ends in a backslash, which
  // must not be taken for the end of the quote.
  const Case cases[] = {
      {R"(type a "open)", "the quote opened at column 8 is not closed"},
      {R"(type a "ends in a backslash\)", "is not closed"},
      {R"(type a "tab\t")", "unknown escape \\t at column 12"},
      {R"(type a "x"y)", "text right after the closing quote at column 11"},
  };
  for (const Case& c : cases) {
    SplitLine split = split_scenario_line(c.line);
    EXPECT_NE(split.error.find(c.error), std::string::npos) << c.line << " -> " << split.error;
    // A line with an error yields no words, not even the good ones before the quote.
    EXPECT_TRUE(split.words.empty());
  }
}

// Covers the optional arguments, the limits and the quoted forms of the commands. Arguments keep
// the text they were written with: 1e1 is accepted as a number but stays "1e1".
TEST(ScenarioParser, AcceptsEveryCommandShape) {
  struct Case {
    std::string line;
    // For commands of two words both are in the name, as in "settings set", and the arguments
    // start after them.
    std::string name;
    std::vector<std::string> args;
  };
  // The seed is the largest unsigned 64-bit number, 2^64 - 1, and must pass without loss. The
  // clock takes its date and time as two words or as one quoted word. In the stub lines a bare
  // !wait is an action, while the quoted "!wait" is a body like any other and so may be followed
  // by a status.
  const Case cases[] = {
      {"screen 1334 750 landscape-left", "screen", {"1334", "750", "landscape-left"}},
      {"screen 750 1334", "screen", {"750", "1334"}},
      {"clock 2021-06-01 08:59:30", "clock", {"2021-06-01", "08:59:30"}},
      {R"(clock "2021-06-01 08:59:30")", "clock", {"2021-06-01 08:59:30"}},
      {"fps 30", "fps", {"30"}},
      {"seed 18446744073709551615", "seed", {"18446744073709551615"}},
      {"settings set 上传状态 123", "settings set", {"上传状态", "123"}},
      {R"(settings set 上传状态 "")", "settings set", {"上传状态", ""}},
      {"settings delete 图片名称", "settings delete", {"图片名称"}},
      {"stub GET /Train/api/select.php?id= 名,念,人,校,pic/1.png,7",
       "stub",
       {"GET", "/Train/api/select.php?id=", "名,念,人,校,pic/1.png,7"}},
      {"stub POST /u @reply.txt 201 application/json",
       "stub",
       {"POST", "/u", "@reply.txt", "201", "application/json"}},
      {R"(stub GET /a "" 500)", "stub", {"GET", "/a", "", "500"}},
      {"stub GET /a !fail", "stub", {"GET", "/a", "!fail"}},
      {"stub GET /a !wait", "stub", {"GET", "/a", "!wait"}},
      {R"(stub GET /a "!wait" 200)", "stub", {"GET", "/a", "!wait", "200"}},
      {"file {cache}/a.png @a.png", "file", {"{cache}/a.png", "@a.png"}},
      {"start", "start", {}},
      {"load 3", "load", {"3"}},
      {"load 欢欣站", "load", {"欢欣站"}},
      {"frame", "frame", {}},
      {"frame 0", "frame", {"0"}},
      {"wait 5", "wait", {"5"}},
      {"wait 0.25", "wait", {"0.25"}},
      {"click n2.保存识别图", "click", {"n2.保存识别图"}},
      {R"(type 作品名称 "雪 列车")", "type", {"作品名称", "雪 列车"}},
      {"slide 音量 -0.5", "slide", {"音量", "-0.5"}},
      {"key Delete", "key", {"Delete"}},
      {"focus lost", "focus", {"lost"}},
      {"call 火车 开启鸣笛功能", "call", {"火车", "开启鸣笛功能"}},
      {"call 火车 op a b c", "call", {"火车", "op", "a", "b", "c"}},
      {"ar track sheet 2", "ar track", {"sheet", "2"}},
      {"ar colour sheet @coloured.png", "ar colour", {"sheet", "@coloured.png"}},
      {"ar pose sheet 0 0 0.4 -10 0 1e1", "ar pose", {"sheet", "0", "0", "0.4", "-10", "0", "1e1"}},
      {"ar camera yuv 640 480", "ar camera", {"yuv", "640", "480"}},
      {"screenshot shots/home.png", "screenshot", {"shots/home.png"}},
      {"restart", "restart", {}},
      {"expect scene 1", "expect scene", {"1"}},
      {"expect scene 希望站", "expect scene", {"希望站"}},
      {"expect log error 遇到程序BUG，将初始化", "expect log", {"error", "遇到程序BUG，将初始化"}},
      {R"(expect nolog "")", "expect nolog", {""}},
      {"expect ui 天数 text 31", "expect ui", {"天数", "text", "31"}},
      {"expect ui 綫上虛擬展覽 touchable false",
       "expect ui",
       {"綫上虛擬展覽", "touchable", "false"}},
      {"expect ui a.b width 12.5", "expect ui", {"a.b", "width", "12.5"}},
      {"expect ui a icon ui://home/star", "expect ui", {"a", "icon", "ui://home/star"}},
      {"expect controller n2.页面 1", "expect controller", {"n2.页面", "1"}},
      {"expect transition t0 playing", "expect transition", {"t0", "playing"}},
      {"expect settings 上传状态 absent", "expect settings", {"上传状态", "absent"}},
      {"expect record GameTimageID 7", "expect record", {"GameTimageID", "7"}},
      {"expect request GET /Train/api/select.php?id= 2",
       "expect request",
       {"GET", "/Train/api/select.php?id=", "2"}},
      {"expect norequest POST /Train/api/upload.php",
       "expect norequest",
       {"POST", "/Train/api/upload.php"}},
      {"expect upload file @capture.png", "expect upload", {"file", "@capture.png"}},
      {"expect file {cache}/x.png exists", "expect file", {"{cache}/x.png", "exists"}},
      {"expect object 游戏管理器 active", "expect object", {"游戏管理器", "active"}},
      {"expect browser https://a.example/page", "expect browser", {"https://a.example/page"}},
      {"expect orientation portrait", "expect orientation", {"portrait"}},
  };
  for (const Case& c : cases) {
    ScenarioParse parse = parse_scenario(c.line, "t.scn");
    // Both of these stop the test, since the command is read by index right after.
    ASSERT_TRUE(parse.ok()) << c.line << " -> " << parse.error;
    ASSERT_EQ(parse.script.commands.size(), 1u) << c.line;
    const ScenarioCommand& command = parse.script.commands[0];
    EXPECT_EQ(command.name, c.name) << c.line;
    EXPECT_EQ(texts(command.args), c.args) << c.line;
    EXPECT_EQ(command.line, 1);
  }
}

// Each line breaks one rule, and the message must name the command, the argument and what would
// have been accepted, as it is all a script's writer has to go by.
TEST(ScenarioParser, RejectsMalformedCommandsWithTheirReason) {
  struct Case {
    std::string line;
    std::string error;  // the whole message after "t.scn:1: "
  };
  // The two lists of what may follow expect are spelled out in alphabetical order, so a new expect
  // command has to be added to both. Numbers are refused and never clipped or wrapped: seed -1
  // does not turn into 2^64 - 1, and 1e400, too large for a double, gets the same message as a
  // word. Quoting takes the special meaning away, so "@a.png" is no file reference and "absent" no
  // state. Only a key name that differs in case gets a suggestion: delete does, Del does not.
  const Case cases[] = {
      {"jump 3", "unknown command \"jump\""},
      {"\"start\"", "a command name is never quoted: \"start\""},
      {"expect",
       "expect: expected one of browser, controller, field, file, gallery, gui, log, "
       "nogui, nolog, norequest, object, orientation, record, request, scene, settings, "
       "texture, transition, ui, upload"},
      {"expect colour red",
       "expect: unknown \"colour\" (one of browser, controller, field, "
       "file, gallery, gui, log, nogui, nolog, norequest, object, "
       "orientation, record, request, scene, settings, texture, transition, ui, "
       "upload)"},
      {"settings get k", "settings: unknown \"get\" (one of delete, set)"},
      {"start home now", "start: expected at most 1 argument, got 2 (usage: start [home])"},
      {"start now", "start: the launch target must be one of home, not \"now\""},
      {"frame 1 2", "frame: expected at most 1 argument, got 2 (usage: frame [N])"},
      {"call obj",
       "call: expected at least 2 arguments, got 1 (usage: call OBJECT OPERATION "
       "[ARG...])"},
      {"settings set k",
       "settings set: expected 2 arguments, got 1 (usage: settings set KEY "
       "VALUE)"},
      {"frame -1", "frame: N must be a whole number from 0 to 1000000, not \"-1\""},
      {"frame 1.5", "frame: N must be a whole number from 0 to 1000000, not \"1.5\""},
      {"frame 99999999999999999999",
       "frame: N must be a whole number from 0 to 1000000, not "
       "\"99999999999999999999\""},
      {"wait soon", "wait: SECONDS must be a decimal number from 0 to 86400, not \"soon\""},
      {"wait inf", "wait: SECONDS must be a decimal number from 0 to 86400, not \"inf\""},
      {"wait 1e400", "wait: SECONDS must be a decimal number from 0 to 86400, not \"1e400\""},
      {"wait 90000", "wait: SECONDS must be a decimal number from 0 to 86400, not \"90000\""},
      {"screen 0 1334", "screen: W must be a whole number from 1 to 4096, not \"0\""},
      {"screen 750 1334 sideways",
       "screen: ORIENTATION must be one of portrait, "
       "portrait-upside-down, landscape-left, landscape-right, not "
       "\"sideways\""},
      {"clock 2021-02-30 12:00:00",
       "clock: the date-time must be a real YYYY-MM-DD HH:MM:SS, not "
       "\"2021-02-30 12:00:00\""},
      {"clock 2021-05-01",
       "clock: the date-time must be a real YYYY-MM-DD HH:MM:SS, not "
       "\"2021-05-01\""},
      {"fps 0", "fps: N must be a whole number from 1 to 1000, not \"0\""},
      {"seed -1", "seed: N must be a whole number from 0 to 18446744073709551615, not \"-1\""},
      {"stub get /a x", "stub: METHOD must be upper-case letters such as GET or POST, not \"get\""},
      {"stub GET a x", "stub: TARGET must be a path with query starting with /, not \"a\""},
      {"stub GET /a !fial", "stub: unknown stub action \"!fial\" (!fail or !wait)"},
      {"stub GET /a !fail 500", "stub: !fail takes no STATUS or CONTENT-TYPE"},
      {"stub GET /a x 99", "stub: STATUS must be a whole number from 200 to 599, not \"99\""},
      {"stub GET /a x 200 \"\"", "stub: CONTENT-TYPE must not be empty"},
      {"stub GET /a x 200 text/plain extra",
       "stub: expected 3 to 5 arguments, got 6 (usage: stub "
       "METHOD TARGET BODY [STATUS [CONTENT-TYPE]])"},
      {"file {cache}/a.png a.png",
       "file: the content must be @FILE (a file next to the script), "
       "not \"a.png\""},
      {"file {cache}/a.png \"@a.png\"",
       "file: the content must be @FILE (a file next to the "
       "script), not \"@a.png\""},
      {"focus gone", "focus: the focus must be one of lost, back, not \"gone\""},
      {"click \"\"", "click: PATH must not be empty"},
      {"key Del",
       "key: NAME must be a key name such as Delete, Escape, LeftAlt, A or F5, not "
       "\"Del\""},
      {"key delete",
       "key: NAME must be a key name such as Delete, Escape, LeftAlt, A or F5, not "
       "\"delete\" (did you mean \"Delete\"?)"},
      {"slide s loud", "slide: VALUE must be a decimal number, not \"loud\""},
      {"ar track sheet 3", "ar track: STATE must be one of 0, 1, 2, not \"3\""},
      {"ar camera bgr 640 480", "ar camera: FORMAT must be one of rgba, yuv, not \"bgr\""},
      {"ar pose sheet 0 0 0 0 0",
       "ar pose: expected 7 arguments, got 6 (usage: ar pose IMAGE X "
       "Y Z PITCH YAW ROLL)"},
      {"screenshot /tmp/x.png", "screenshot: FILE must be relative to the output folder"},
      {"screenshot ../x.png", "screenshot: FILE must not leave the output folder (\"..\")"},
      {"expect log warning x", "expect log: LEVEL must be one of info, error, not \"warning\""},
      {"expect ui a colour red",
       "expect ui: PROPERTY must be one of text, visible, touchable, "
       "enabled, icon, x, y, width, height, rotation, value, "
       "soundVolumeScale, not \"colour\""},
      {"expect ui a visible yes", "expect ui: VALUE must be one of true, false, not \"yes\""},
      {"expect ui a x left", "expect ui: VALUE must be a decimal number, not \"left\""},
      {"expect controller c -1",
       "expect controller: INDEX must be a whole number from 0 to "
       "1000000, not \"-1\""},
      {"expect transition t running",
       "expect transition: the state must be one of playing, "
       "stopped, not \"running\""},
      {"expect request GET /a many",
       "expect request: COUNT must be a whole number from 0 to "
       "1000000, not \"many\""},
      {"expect file x there",
       "expect file: the state must be one of exists, absent, not "
       "\"there\""},
      {"expect object o \"absent\"",
       "expect object: the state must be one of active, inactive, "
       "absent, not \"absent\""},
  };
  for (const Case& c : cases) {
    ScenarioParse parse = parse_scenario(c.line, "t.scn");
    // The whole message is compared, so any change to a usage text or a range shows up here.
    EXPECT_EQ(parse.error, "t.scn:1: " + c.error) << c.line;
    EXPECT_TRUE(parse.script.commands.empty()) << c.line;
  }
}

// Line numbers are those of the file and not of the commands, or an error would point to the wrong
// place.
TEST(ScenarioParser, KeepsLineNumbersAndSourceAcrossCommentsAndBlankLines) {
  ScenarioParse parse = parse_scenario(
      "# a scenario\n\nstart\r\n   wait 5   # five seconds\n\nexpect scene 1\n", "t.scn");
  ASSERT_TRUE(parse.ok()) << parse.error;
  ASSERT_EQ(parse.script.commands.size(), 3u);
  EXPECT_EQ(parse.script.commands[0].line, 3);
  EXPECT_EQ(parse.script.commands[1].line, 4);
  // The source loses the blanks in front but keeps its comment and the spacing within.
  EXPECT_EQ(parse.script.commands[1].source, "wait 5   # five seconds");
  EXPECT_EQ(parse.script.commands[2].line, 6);
}

TEST(ScenarioParser, ReportsTheFirstBadLineByNumber) {
  ScenarioParse parse = parse_scenario("start\n# fine\n\nfrmae 2\nbogus\n", "dir/t.scn");
  EXPECT_EQ(parse.error, "dir/t.scn:4: unknown command \"frmae\"");
  EXPECT_TRUE(parse.script.commands.empty());
}

TEST(ScenarioParser, AcceptsUtf8AndRejectsWhatIsNot) {
  // A byte-order mark at the start is skipped.
  EXPECT_TRUE(parse_scenario("\xEF\xBB\xBFstart\n", "t.scn").ok());
  // A character of four bytes, the longest UTF-8 has, passes along with the three-byte ones.
  EXPECT_TRUE(parse_scenario("expect nolog \"\xF0\x9F\x9A\x82 列车\"\n", "t.scn").ok());

  struct Case {
    std::string text;
    std::string error;
  };
  // The text before the bad byte, "expect nolog ", is 13 characters long, hence column 14; a
  // further letter, or a quote and a letter, moves it to 15 or 16. For a sequence cut short, as in
  // E5 88, the first byte of the sequence is named. The text with the zero byte is given its
  // length, 17, because a string made from the literal alone would end at that byte.
  const Case cases[] = {
      {"start\nexpect nolog \xFF\n", "t.scn:2: not valid UTF-8 (byte 0xFF at column 14)"},
      {"expect nolog \xE5\x88\n", "t.scn:1: not valid UTF-8 (byte 0xE5 at column 14)"},
      {"expect nolog \xC0\xAF\n", "t.scn:1: not valid UTF-8 (byte 0xC0 at column 14)"},  // overlong
      {"expect nolog \xED\xA0\x80\n",
       "t.scn:1: not valid UTF-8 (byte 0xED at column 14)"},  // surrogate
      {std::string("expect nolog a\0b\n", 17), "t.scn:1: a control character (0x00) at column 15"},
      {"expect nolog \"a\x1b[0m\"\n", "t.scn:1: a control character (0x1B) at column 16"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_scenario(c.text, "t.scn").error, c.error);
}

TEST(ScenarioParser, RefusesAScriptTooLargeToBeOne) {
  // This makes 16,777,216 characters, and the x takes it one past 16 MiB. The text is a single
  // comment line and would be valid if short, so its size is the only thing to refuse. The error
  // names the script without a line number.
  std::string huge(std::size_t{16} << 20, '#');
  huge += "x";
  EXPECT_NE(parse_scenario(huge, "t.scn").error.find("t.scn: too large"), std::string::npos);
}

TEST(ScenarioParser, LoadsFromAFileAndResolvesItsFolder) {
  testing::TempDir temp;
  std::filesystem::path dir = temp.path();
  auto path = (dir / "s.scn").string();
  // The unnamed stream is destroyed at the end of this statement, which closes the file, so the
  // text is on disk before it is loaded.
  std::ofstream(path) << "start\nframe 2\n";
  ScenarioParse parse = load_scenario(path);
  ASSERT_TRUE(parse.ok()) << parse.error;
  // The folder is the one that holds the script, without the file's name; an @FILE argument means
  // a file next to the script.
  EXPECT_EQ(parse.script.folder, dir.string());
  EXPECT_EQ(parse.script.commands.size(), 2u);

  // A path that cannot be read gives an error that names it, whether nothing is there or it is a
  // folder. The message for a folder has no line number, as no line was read.
  ScenarioParse missing = load_scenario((dir / "none.scn").string());
  EXPECT_NE(missing.error.find("none.scn"), std::string::npos) << missing.error;
  ScenarioParse folder = load_scenario(dir.string());
  EXPECT_EQ(folder.error, dir.string() + ": is a folder, not a script");
}

}  // namespace
}  // namespace snowy::sim
