/*
 * Table-driven checks of charset_of, which reads the charset parameter out of a content type, and
 * decode_to_utf8, which turns body bytes into UTF-8 according to that type. Each row pairs an
 * input with its exact expected output. Decoding reports no error: a body that can't be converted
 * is expected back byte for byte.
 */
#include "platform/services/text_decoding.h"

#include <gtest/gtest.h>

#include <string>

namespace snowy {
namespace {

struct CharsetCase {
  std::string content_type;
  std::string charset;
};

TEST(TextDecoding, CharsetParameterIsFoundWhereverAndHoweverItIsWritten) {
  // A semicolon inside quotes doesn't end a parameter: the name value "a;charset=GBK" is passed
  // over whole, and the answer is ISO-8859-1. The parameter name matches in any letter case, but
  // the value keeps the case it came in.
  const CharsetCase cases[] = {
      {"", ""},
      {"text/plain", ""},
      {"text/plain; charset=GBK", "GBK"},
      {"text/plain;charset=big5", "big5"},
      {"Text/Plain; CHARSET = ISO-8859-1 ", "ISO-8859-1"},
      {"text/plain; charset=\"utf-8\"", "utf-8"},
      {"text/plain; charset=\"x\\\"y\"", "x\"y"},
      {"text/plain; format=flowed; charset=GBK", "GBK"},
      {"text/plain; name=\"a;charset=GBK\"; charset=ISO-8859-1", "ISO-8859-1"},
      {"text/plain; flag; charset=GBK", "GBK"},
      {"text/plain; charset=", ""},
      {"text/plain; charset=\"unterminated", "unterminated"},
      {"text/plain; mycharset=GBK", ""},
  };
  for (const CharsetCase& c : cases) {
    EXPECT_EQ(charset_of(c.content_type), c.charset) << c.content_type;
  }
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::string content_type;
  std::string expected;
};

TEST(TextDecoding, BodiesAreConvertedToUtf8OrKeptAsTheyCame) {
  const std::string gbk = "\xD1\xA9\xCC\x96\xC1\xD0\xDC\x87";  // 雪號列車
  // The second byte of 列 is 0x43, an ASCII C, so the bytes must be read in pairs.
  const std::string big5 = "\xB8\xB9\xA6\x43\xA8\xAE";         // 號列車
  // The same gbk bytes convert under GBK but come back raw under GBK//IGNORE: the suffix must not
  // act as a converter option.
  const DecodeCase cases[] = {
      {"no content type", "雪 7", "", "雪 7"},
      {"no charset", "雪 7", "text/plain", "雪 7"},
      {"utf-8 named", "雪", "text/plain; charset=utf-8", "雪"},
      {"invalid utf-8 is left alone", "\xFF\xFE", "text/plain; charset=UTF-8", "\xFF\xFE"},
      {"GBK", gbk, "text/plain; charset=GBK", "雪號列車"},
      {"GBK quoted, lower case", gbk, "text/plain; charset=\"gbk\"", "雪號列車"},
      {"Big5", big5, "text/html; charset=Big5", "號列車"},
      {"ISO-8859-1", "caf\xE9", "text/plain; charset=ISO-8859-1", "café"},
      {"empty body", "", "text/plain; charset=GBK", ""},
      {"unknown charset", gbk, "text/plain; charset=x-no-such-charset", gbk},
      {"charset with iconv options", gbk, "text/plain; charset=GBK//IGNORE", gbk},
      {"bytes invalid in the charset", "a\xFF\xFF", "text/plain; charset=GBK", "a\xFF\xFF"},
      {"text cut inside a character", "a\xD1", "text/plain; charset=GBK", "a\xD1"},
      {"ascii with a high byte", "a\xE9", "text/plain; charset=us-ascii", "a\xE9"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode_to_utf8(c.bytes, c.content_type), c.expected) << c.what;
  }
}

TEST(TextDecoding, LongTextsConvertWhole) {
  // Each 0xE9 becomes two bytes in UTF-8, so 100000 bytes grow to 200000, more than a buffer of
  // the input's size could hold.
  std::string latin1(100000, '\xE9');
  std::string utf8;
  for (int i = 0; i < 100000; ++i) utf8 += "é";
  EXPECT_EQ(decode_to_utf8(latin1, "text/plain; charset=latin1"), utf8);
}

}  // namespace
}  // namespace snowy
