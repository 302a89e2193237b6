#include <gtest/gtest.h>

#include "base/codepage.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

TEST(TextBetween, Markers) {
  const Text q = fromUtf8("#引号");
  EXPECT_EQ(textBetween(Text("a\"b\"c"), q, q), "b");
  EXPECT_EQ(textBetween(Text("k=v;"), Text("k="), Text(";")), "v");
  EXPECT_EQ(textBetween(Text("k=v"), Text("k="), Text(";")), "");
  EXPECT_EQ(textBetween(Text("k=;"), Text("k="), Text(";")), "");
  EXPECT_EQ(textBetween(Text("abc"), Text(""), Text("c")), "ab");  // empty left: from the beginning
  EXPECT_EQ(textBetween(Text("abc"), Text(""), Text("c"), 3), "ab");
  EXPECT_EQ(textBetween(Text("abc"), Text("a"), Text("")), "");   // empty right
  EXPECT_EQ(textBetween(Text("abc"), Text("c"), Text("c")), "");  // left marker ends the text
  EXPECT_EQ(textBetween(Text("x1y x2y"), Text("x"), Text("y"), 2), "2");
  EXPECT_EQ(textBetween(Text("X1Y"), Text("x"), Text("y"), 1, true), "1");
  EXPECT_EQ(textBetween(Text("X1Y"), Text("x"), Text("y")), "");
  EXPECT_EQ(textBetween(Text("{\"pid\":\"42\"}"), "\"pid\":" + q, q), "42");
  // The right marker is searched on the character grid that begins after the left one.
  EXPECT_EQ(
      textBetween(Text::fromBytes("<\xD6\xD0\xCE\xC4>"), Text("<"), Text::fromBytes("\xD0\xCE")),
      "");
  // The text itself keeps its quote word.
  EXPECT_EQ(textBetween("[" + q + "]", Text("["), Text("]")), q);
}

TEST(TextBeforeAfter, Markers) {
  EXPECT_EQ(textBefore(Text("a=b=c"), Text("=")), "a");
  EXPECT_EQ(textBefore(Text("a=b=c"), Text("="), 3), "a=b");
  EXPECT_EQ(textBefore(Text("a=b=c"), Text("="), 0), "a");
  EXPECT_EQ(textBefore(Text("a=b=c"), Text(";")), "");
  EXPECT_EQ(textBefore(Text("a=b=c"), Text("")), "");
  EXPECT_EQ(textAfter(Text("a=b=c"), Text("=")), "c");
  EXPECT_EQ(textAfter(Text("a=b=c"), Text("="), 4), "b=c");
  EXPECT_EQ(textAfter(Text("abc"), Text("c")), "");
  EXPECT_EQ(textAfter(Text("abc"), Text("")), "abc");
  EXPECT_EQ(textAfter(Text("abc"), Text(";")), "");
  EXPECT_EQ(textAfter(Text("A=B"), Text("a="), kFromEnd, true), "B");
  // Only textBetween reads the quote word.
  const Text q = fromUtf8("#引号");
  EXPECT_EQ(textBefore(Text("a\"b"), q), "");
  EXPECT_EQ(textAfter(Text("a\"b"), q), "");
}

}  // namespace
}  // namespace velmorin
