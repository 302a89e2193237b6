/*
 * Checks the byte-based text helpers on a double-byte code page: cutting, building, comparing,
 * replacing, splitting, trimming and lower-casing. Lengths and the 1-based start positions count
 * bytes. The cutting helpers ignore character boundaries. The scanning helpers treat a lead byte
 * and the byte after it as one character, never match on or fold that second byte, and mostly drop
 * a final lead byte that has no second byte.
 */
#include <gtest/gtest.h>

#include "base/codepage.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

// Start is 1-based and the length is clipped at the end, so "abcdef" from 5 for 10 bytes gives
// "ef". A start of 0, a start past the end, or a length of 0 gives empty text.
TEST(Cutting, CountsPlainBytes) {
  EXPECT_EQ(textMid(Text("abcdef"), 5, 10), "ef");
  EXPECT_EQ(textMid(Text("abc"), 0, 2), "");
  EXPECT_EQ(textMid(Text("abc"), 4, 1), "");
  EXPECT_EQ(textMid(Text("abc"), 2, 0), "");
  EXPECT_EQ(textMid(Text("abc"), 3, 1), "c");
  EXPECT_EQ(textLeft(Text("abc"), 5), Text("abc"));
  EXPECT_EQ(textLeft(Text("abc"), 0), "");
  EXPECT_EQ(textRight(Text("abc"), -1), "");
  EXPECT_EQ(textRight(Text("abc"), 2), "bc");
  EXPECT_EQ(textLeft(Text::fromBytes("\xD6\xD0"), 1), "\xD6");  // may cut a character in two
}

TEST(Building, JoinRepeatBlankChar) {
  EXPECT_EQ(joinText({"a", "", "bc"}), "abc");
  // The length counts bytes, so one double-byte character plus "a" gives 3.
  EXPECT_EQ(textLength(Text::fromBytes("\xD6\xD0"
                                       "a")),
            3);
  // A code of 0 or 256 gives empty text, and 65 gives the single byte "A".
  EXPECT_EQ(charFromCode(0), "");
  EXPECT_EQ(charFromCode(65), "A");
  EXPECT_EQ(charFromCode(0xB0), "\xB0");
  EXPECT_EQ(charFromCode(0x141), "A");
  EXPECT_EQ(charFromCode(256), "");
  // A count of zero, or an empty text to repeat, gives empty text.
  EXPECT_EQ(blankText(0), "");
  EXPECT_EQ(blankText(3), "   ");
  EXPECT_EQ(repeatText(0, Text("0")), "");
  EXPECT_EQ(repeatText(2, Text("0")), "00");
  EXPECT_EQ(repeatText(3, Text("")), "");
}

TEST(CompareText, OrderAndFolding) {
  // The third argument selects case-sensitive comparison. With false, "ABC" and "abc" compare
  // equal.
  EXPECT_EQ(compareText(Text("abc"), Text("abc"), true), 0);
  EXPECT_LT(compareText(Text("ab"), Text("abc"), true), 0);
  EXPECT_GT(compareText(Text::fromBytes("\xB0"), Text("a"), true), 0);  // bytes are unsigned
  EXPECT_NE(compareText(Text("ABC"), Text("abc"), true), 0);
  EXPECT_EQ(compareText(Text("ABC"), Text("abc"), false), 0);
  // The second byte of a double-byte character is not a letter.
  EXPECT_NE(compareText(Text::fromBytes("\x81"
                                        "A"),
                        Text::fromBytes("\x81"
                                        "a"),
                        false),
            0);
}

// Start is a 1-based byte position. A count of nullopt replaces every match, and a count of zero
// or less replaces none.
struct ReplaceCase {
  Text t, find, replacement;
  int start;
  std::optional<int> count;
  bool caseSensitive;
  Text expected;
};

// Matches are taken left to right without overlap, and replacements are not searched again. So
// "aaaa" gives "bb", "aaa" gives "ba" and "abc" with c→cc gives "abcc".
TEST(ReplaceText, Cases) {
  const ReplaceCase cases[] = {
      {Text("aXbxc"), Text("x"), Text("-"), 1, std::nullopt, false, Text("a-b-c")},
      {Text("aXbxc"), Text("x"), Text("-"), 1, std::nullopt, true, Text("aXb-c")},
      {Text("axbxc"), Text("x"), Text(""), 1, std::nullopt, true, Text("abc")},
      {Text("abc"), Text(""), Text("z"), 1, std::nullopt, true, Text("abc")},
      {Text(""), Text("a"), Text("z"), 1, std::nullopt, true, Text("")},
      {Text("x,x,x"), Text("x"), Text("y"), 2, std::nullopt, true, Text("x,y,y")},
      {Text("x,x,x"), Text("x"), Text("y"), 1, 2, true, Text("y,y,x")},
      {Text("x,x,x"), Text("x"), Text("y"), 1, 0, true, Text("x,x,x")},
      {Text("x,x,x"), Text("x"), Text("y"), 1, -1, true, Text("x,x,x")},
      {Text("x,x,x"), Text("x"), Text("y"), 6, std::nullopt, true, Text("x,x,x")},
      {Text("aaaa"), Text("aa"), Text("b"), 1, std::nullopt, true, Text("bb")},
      {Text("aaa"), Text("aa"), Text("b"), 1, std::nullopt, true, Text("ba")},
      {Text("abc"), Text("c"), Text("cc"), 1, std::nullopt, true, Text("abcc")},
      // never a match on a second byte; double-byte characters copied whole
      {Text::fromBytes("\xD6\xD0\xCE\xC4"), Text::fromBytes("\xD0\xCE"), Text("!"), 1, std::nullopt,
       true, Text::fromBytes("\xD6\xD0\xCE\xC4")},
      {Text::fromBytes("\xD6\xD0\xCE\xC4"), Text::fromBytes("\xCE\xC4"), Text("!"), 1, std::nullopt,
       true, Text::fromBytes("\xD6\xD0!")},
      {Text::fromBytes("\x81"
                       "Ab"),
       Text("A"), Text("!"), 1, std::nullopt, true,
       Text::fromBytes("\x81"
                       "Ab")},
      // the bytes before start are copied even when start cuts a character
      {Text::fromBytes("\xD6\xD0\xCE\xC4"), Text::fromBytes("\xD0\xCE"), Text("!"), 2, std::nullopt,
       true, Text::fromBytes("\xD6!\xC4")},
      // a final lead byte reached by the scan is dropped; with a longer pattern it stays
      {Text::fromBytes("ab\x81"), Text("x"), Text("y"), 1, std::nullopt, true, Text("ab")},
      {Text::fromBytes("ab\x81"), Text("b"), Text("y"), 1, std::nullopt, true, Text("ay")},
      {Text::fromBytes("ab\x81"), Text("xy"), Text("z"), 1, std::nullopt, true,
       Text::fromBytes("ab\x81")},
      {Text::fromBytes("ab\x81"), Text::fromBytes("\x81"), Text("!"), 1, std::nullopt, true,
       Text("ab!")},
      {Text::fromBytes("\xD6\x81"), Text("x"), Text("y"), 1, std::nullopt, true,
       Text::fromBytes("\xD6\x81")},
      // after the count is reached the rest is copied as it is
      {Text::fromBytes("ab\x81"), Text("a"), Text("y"), 1, 1, true, Text::fromBytes("yb\x81")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(replaceText(c.t, c.find, c.replacement, c.start, c.count, c.caseSensitive),
              c.expected)
        << '"' << c.t << "\" find \"" << c.find << '"';
}

// An empty final piece is dropped ("a," gives {"a"}), but a leading empty piece is kept. A
// maxCount stops the split and discards the rest, and zero or less yields no pieces. An empty
// separator returns the whole text, and matching is case-sensitive.
TEST(SplitText, Pieces) {
  struct Case {
    Text t, sep;
    std::optional<int> maxCount;
    std::vector<Text> expected;
  };
  const Case cases[] = {
      {Text("a,,b"), Text(","), std::nullopt, {Text("a"), Text(""), Text("b")}},
      {Text(",a"), Text(","), std::nullopt, {Text(""), Text("a")}},
      {Text("a,"), Text(","), std::nullopt, {Text("a")}},
      {Text("a"), Text(","), std::nullopt, {Text("a")}},
      {Text(""), Text(","), std::nullopt, {}},
      {Text("a;b"), Text(";"), std::nullopt, {Text("a"), Text("b")}},
      {Text("a,b,c"), Text(","), 2, {Text("a"), Text("b")}},
      {Text("a,b,c"), Text(","), 0, {}},
      {Text("a,b,c"), Text(","), -1, {}},
      {Text("a,b"), Text(""), std::nullopt, {Text("a,b")}},
      {Text("a; b; c"), Text("; "), std::nullopt, {Text("a"), Text("b"), Text("c")}},
      {Text("aXbxc"), Text("x"), std::nullopt, {Text("aXb"), Text("c")}},
      {Text::fromBytes("\xD6\xD0\xCE\xC4"),
       Text::fromBytes("\xD0\xCE"),
       std::nullopt,
       {Text::fromBytes("\xD6\xD0\xCE\xC4")}},
      {Text::fromBytes("\xD6\xD0,\xCE\xC4"),
       Text(","),
       std::nullopt,
       {Text::fromBytes("\xD6\xD0"), Text::fromBytes("\xCE\xC4")}},
      // the rest after the last separator is kept whole, a final lead byte included
      {Text::fromBytes("a,b\x81"), Text(","), std::nullopt, {Text("a"), Text::fromBytes("b\x81")}},
      {Text::fromBytes("a\x81"), Text::fromBytes("\x81"), std::nullopt, {Text("a")}},
  };
  for (const auto& c : cases) {
    TextArray a = splitText(c.t, c.sep, c.maxCount);
    EXPECT_EQ(a.members(), c.expected) << '"' << c.t << "\" by \"" << c.sep << '"';
  }
  // The one-argument form splits "a,b" at the comma.
  EXPECT_EQ(splitText(Text("a,b")).members(), (std::vector<Text>{Text("a"), Text("b")}));
}

TEST(Trimming, SpacesAndFullWidthSpaces) {
  // These two bytes form the full-width space. Trimming removes it and the ASCII space, but not
  // tab, CR or LF.
  const Text fw = Text::fromBytes("\xA1\xA1");
  EXPECT_EQ(trimText(fw + " ab " + fw), "ab");
  EXPECT_EQ(trimText(Text("\tab\r\n")), Text("\tab\r\n"));
  EXPECT_EQ(trimText(Text("a b")), "a b");
  EXPECT_EQ(trimText(Text("   ")), "");
  EXPECT_EQ(trimText(Text("")), "");
  // "\xB0\xA1" is a character whose second byte is A1; the A1 A1 after it is a space.
  EXPECT_EQ(trimText(Text::fromBytes("\xB0\xA1\xA1\xA1")), "\xB0\xA1");
  EXPECT_EQ(trimText(Text::fromBytes("\xB0\xA1\xA1")), "\xB0\xA1");  // final lone lead byte cut off
  // a final lead byte without its second byte is cut off, the spaces before it stay
  EXPECT_EQ(trimText(Text::fromBytes(" ab \x81")), "ab ");
  // The lone lead byte is cut off, and the single space before it is trimmed as a leading space,
  // which leaves nothing.
  EXPECT_EQ(trimText(Text::fromBytes(" \x81")), "");

  // Spaces and full-width spaces are removed anywhere in the text, while the tab is kept.
  EXPECT_EQ(removeSpaces(" a " + fw + "b\tc "), Text("ab\tc"));
  EXPECT_EQ(removeSpaces(Text::fromBytes("\xB0\xA1\xA1\xA1"
                                         "a")),
            Text::fromBytes("\xB0\xA1"
                            "a"));
  // The final lead byte is dropped along with the space.
  EXPECT_EQ(removeSpaces(Text::fromBytes("a b\x81")), "ab");
}

TEST(ToLower, SingleByteLettersOnly) {
  EXPECT_EQ(toLower(Text::fromBytes("ABC\xD6\xD0")), Text::fromBytes("abc\xD6\xD0"));
  // The "A" here is the second byte of a double-byte character, so it stays as it is. "Z" is
  // lowered, while "[" and "@", which lie just outside A–Z, are left alone.
  EXPECT_EQ(toLower(Text::fromBytes("\x81"
                                    "A"
                                    "Z[@")),
            Text::fromBytes("\x81"
                            "Az[@"));
  // Full-width letters are double-byte characters, so they are never lowered.
  EXPECT_EQ(toLower(fromUtf8("ＡＢ")), fromUtf8("ＡＢ"));
}

}  // namespace
}  // namespace velmorin
