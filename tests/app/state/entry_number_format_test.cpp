/*
 * Pins down which texts count as an entry number and how they are written out: surrounding
 * whitespace and a plus sign are dropped, zeros fill up to five digits, and a text that is no
 * signed 32-bit decimal number gives nullopt.
 */
#include "app/state/entry_number_format.h"

#include <gtest/gtest.h>

namespace {

// The minus sign is not counted among the five digits, so -42 becomes -00042, while -0 is plain
// zero and loses its sign.
TEST(EntryNumberFormat, WritesAtLeastFiveDigitsAfterTheSign) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"7", "00007"},
      {"42", "00042"},
      {" 42 ", "00042"},
      {"\t42\r\n", "00042"},
      {"+42", "00042"},
      {"-42", "-00042"},
      {"123456", "123456"},
      {"00012", "00012"},
      {"-0", "00000"},
      {"2147483647", "2147483647"},
      {"-2147483648", "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_entry_number(c.text), c.shown) << c.text;
}

// 2147483648 and -2147483649 lie one past either end of the range, and full-width digits do not
// count as digits.
TEST(EntryNumberFormat, RefusesEverythingElse) {
  for (const char* text : {"", " ", "abc", "4 2", "42a", "0x10", "--4", "+", "- 4", "4.0",
                           "2147483648", "-2147483649", "99999999999999999999999", "４２"})
    EXPECT_EQ(format_entry_number(text), std::nullopt) << text;
}

}  // namespace
