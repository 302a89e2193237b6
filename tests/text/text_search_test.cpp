/*
 * Checks findText and findTextReverse, which return the 1-based position of sub in t or -1,
 * searching from a 1-based start and optionally folding case. The table tests cover how start is
 * clamped, empty needles, overlapping matches and the A–Z-only folding. The byte tests use a
 * double-byte encoding in which a high byte takes the following byte, of any value, as its second
 * half. A match is accepted only where it begins on a character boundary, counted from where the
 * walk starts.
 */
#include <gtest/gtest.h>

#include "text/text_ops.h"

namespace velmorin {
namespace {

// One table row: the text, the needle, a 1-based start, whether A–Z fold, and the expected 1-based
// position or -1.
struct FindCase {
  Text t, sub;
  int start;
  bool ignoreCase;
  int expected;
};

// Traced rows: start -5 behaves like 1, so "bc" is still found at 2. An empty needle gives 1 for
// any start from 1 to the length, and -1 past it or in an empty text. In "aaa" a search from 2
// finds the overlapping "aa" at 2. '[' and '{' differ by 0x20 just as letter cases do, yet stay
// distinct.
TEST(FindText, PositionsAndEdges) {
  const FindCase cases[] = {
      {Text("abc"), Text("c"), 4, false, -1},
      {Text("abc"), Text(""), 2, false, 1},
      {Text(""), Text(""), 1, false, -1},
      {Text("abc"), Text("bc"), 0, false, 2},
      {Text("abc"), Text("bc"), -5, false, 2},
      {Text("abc"), Text(""), 3, false, 1},
      {Text("abc"), Text(""), 4, false, -1},
      {Text("abcabc"), Text("bc"), 3, false, 5},
      {Text("abc"), Text("abcd"), 1, false, -1},
      {Text("ABC"), Text("b"), 1, true, 2},
      {Text("ABC"), Text("b"), 1, false, -1},
      {Text("abc"), Text("B"), 1, true, 2},
      // folding covers A to Z only
      {Text("["), Text("{"), 1, true, -1},
      {Text("@"), Text("`"), 1, true, -1},
      {Text("xyz"), Text("z"), 3, false, 3},
      {Text("aaa"), Text("aa"), 2, false, 2},
  };
  // The streamed text names the failing row, since table rows carry no labels of their own.
  for (const auto& c : cases)
    EXPECT_EQ(findText(c.t, c.sub, c.start, c.ignoreCase), c.expected)
        << '"' << c.t << "\" \"" << c.sub << "\" start " << c.start;
}

TEST(FindText, NeverMatchesOnASecondByte) {
  // The four bytes form two pairs. The pair straddling both characters (bytes 2–3) must not match,
  // while the second character (bytes 3–4) is found at 3.
  const Text zhongwen = Text::fromBytes("\xD6\xD0\xCE\xC4");  // two characters
  EXPECT_EQ(findText(zhongwen, Text::fromBytes("\xD0\xCE")), -1);
  EXPECT_EQ(findText(zhongwen, Text::fromBytes("\xCE\xC4")), 3);
  // A trail byte below 0x80 is still a trail byte.
  EXPECT_EQ(findText(Text::fromBytes("\x81"
                                     "Ab"),
                     Text("A")),
            -1);
  // Here the first A is the second half of 0x81, so only the standalone A at 4 counts.
  EXPECT_EQ(findText(Text::fromBytes("\x81"
                                     "AbA"),
                     Text("A")),
            4);
  // Folding does not turn a second half back into a match.
  EXPECT_EQ(findText(Text::fromBytes("\x81"
                                     "Ab"),
                     Text("a"), 1, true),
            -1);
  // The walk starts at start even when that is a second byte.
  EXPECT_EQ(findText(zhongwen, Text::fromBytes("\xD0\xCE"), 2), 2);
  // Long runs of double-byte characters before a candidate, both parities.
  const Text run = Text::fromBytes(std::string(64, '\xB0'));
  // Sixty-four lead bytes form 32 whole characters, so the appended pair begins on a boundary at
  // 65. With an extra x in front it begins at 66.
  EXPECT_EQ(findText(run + Text::fromBytes("\xB0x"), Text::fromBytes("\xB0x")), 65);
  EXPECT_EQ(findText(run + Text::fromBytes("x\xB0x"), Text::fromBytes("\xB0x")), 66);
  // Dropping one byte leaves 63 copies plus the appended 0xB0, so bytes 63–64 pair up. The wanted
  // pair would then start at 64, a second half, hence -1.
  EXPECT_EQ(findText(Text::fromBytes(run.bytes().substr(1) + "\xB0x"), Text::fromBytes("\xB0x")),
            -1);
}

TEST(FindText, LeadByteBeforeTheEnd) {
  // The final lead byte is still compared before the walk stops.
  EXPECT_EQ(findText(Text::fromBytes("ab\x81"), Text::fromBytes("\x81")), 3);
  // "\xD6\xD0" is one character, so the lone 0x81 at 3 starts a character. After "\xD6" alone it
  // is a second half.
  EXPECT_EQ(findText(Text::fromBytes("\xD6\xD0\x81"), Text::fromBytes("\x81")), 3);
  EXPECT_EQ(findText(Text::fromBytes("\xD6\x81"), Text::fromBytes("\x81")), -1);
  EXPECT_EQ(findTextReverse(Text::fromBytes("ab\x81"), Text::fromBytes("\x81")), 3);
  EXPECT_EQ(findTextReverse(Text::fromBytes("\xD6\x81"), Text::fromBytes("\x81")), -1);
}

// A reverse match must end before start. In "a.b.c", start 5 finds the dot at 4 but start 4 only
// the dot at 2. In "abab", start 4 gives 1 because the "ab" at 3 reaches byte 4. Starts past the
// length act like kFromEnd. An empty needle gives 1 from the end but -1 at start 1.
TEST(FindTextReverse, PositionsAndEdges) {
  const FindCase cases[] = {
      {Text("a.b.c"), Text("."), kFromEnd, false, 4},
      {Text("a.b.c"), Text("."), 4, false, 2},
      {Text("a.b.c"), Text("."), 1, false, -1},
      {Text("a.b.c"), Text("."), 0, false, -1},
      {Text("a.b.c"), Text("."), 99, false, 4},
      {Text("a.b.c"), Text("."), 5, false, 4},
      {Text("abab"), Text("ab"), 4, false, 1},
      {Text("abab"), Text("ab"), 5, false, 3},
      {Text("aaa"), Text("aa"), kFromEnd, false, 2},
      {Text("ABAB"), Text("ab"), kFromEnd, true, 3},
      {Text("abc"), Text(""), kFromEnd, false, 1},
      {Text(""), Text(""), kFromEnd, false, -1},
      {Text("abc"), Text(""), 1, false, -1},
      {Text("abc"), Text("abcd"), kFromEnd, false, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findTextReverse(c.t, c.sub, c.start, c.ignoreCase), c.expected)
        << '"' << c.t << "\" \"" << c.sub << "\" start " << c.start;
}

TEST(FindTextReverse, NeverMatchesOnASecondByte) {
  const Text t = Text::fromBytes("\xD6\xD0\xCE\xC4\xD0\xCE");  // 中文 then a lone pair
  // The pairs are bytes 1–2, 3–4 and 5–6, so the "\xD0\xCE" at 5 is a whole character while the
  // one at 2 straddles. With start 6, the match at 5 ends at byte 6 and is excluded, leaving -1.
  EXPECT_EQ(findTextReverse(t, Text::fromBytes("\xD0\xCE")), 5);
  EXPECT_EQ(findTextReverse(t, Text::fromBytes("\xD0\xCE"), 6), -1);
  // Both A bytes are second halves of 0x81 here. In the next case the leading A is its own
  // character and is found at 1.
  EXPECT_EQ(findTextReverse(Text::fromBytes("\x81"
                                            "A\x81"
                                            "A"),
                            Text("A")),
            -1);
  EXPECT_EQ(findTextReverse(Text::fromBytes("A\x81"
                                            "A"),
                            Text("A")),
            1);
}

}  // namespace
}  // namespace velmorin
