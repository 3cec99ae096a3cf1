/*
 * Checks that escaping markup is not idempotent: an "&amp;" already in the text has its ampersand
 * escaped again.
 */
#include "platform/services/markup_escape.h"

#include <gtest/gtest.h>

namespace snowy {
namespace {

TEST(MarkupEscape, WritesTheFourMarkupCharactersAsEntitiesAndKeepsEverythingElse) {
  EXPECT_EQ(escape_markup(""), "");
  EXPECT_EQ(escape_markup("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
  EXPECT_EQ(escape_markup("雪花号 'ok' &amp;"), "雪花号 'ok' &amp;amp;");
}

}  // namespace
}  // namespace snowy
