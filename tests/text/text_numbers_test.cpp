/*
 * Checks number formatting, integer parsing and the byte-array helpers. Doubles print with at most
 * 13 significant digits and switch to an exponent with a sign and three digits outside that range.
 * Integer parsing skips white space, reads an optional sign and digits, wraps modulo 2^32 and
 * folds full-width characters first.
 */
#include <gtest/gtest.h>

#include <climits>

#include "base/codepage.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

TEST(NumberToText, Integers) {
  EXPECT_EQ(numberToText(-5), "-5");
  EXPECT_EQ(numberToText(0), "0");
  EXPECT_EQ(numberToText(INT_MIN), Text("-2147483648"));
  EXPECT_EQ(numberToText(INT_MAX), Text("2147483647"));
}

// With 13 significant digits, 1/3 gives thirteen 3s. 1234567890123 has 13 digits and stays plain,
// while 12345678901234 rounds to 1.234567890123e+013. 0.0001 stays plain and 0.00001 becomes
// 1e-005.
TEST(NumberToText, Doubles) {
  const std::pair<double, Text> cases[] = {
      {31.0, Text("31")},
      {0.5, Text("0.5")},
      {0.0, Text("0")},
      {-2.5, Text("-2.5")},
      {1.0 / 3, Text("0.3333333333333")},
      {1234567890123.0, Text("1234567890123")},
      {-1234567890123.0, Text("-1234567890123")},
      {1e13, Text("1e+013")},
      {12345678901234.0, Text("1.234567890123e+013")},
      {-1e13, Text("-1e+013")},
      {1e100, Text("1e+100")},
      {1e-300, Text("1e-300")},
      {0.0001, Text("0.0001")},
      {0.00001, Text("1e-005")},
      {-1.5e-7, Text("-1.5e-007")},
      {1677000000123.0, Text("1677000000123")},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(numberToText(x), expected) << x;
}

// The sign must touch the digits, so "- 5" gives 0, and parsing stops at the first non-digit. The
// value wraps, so 2147483648 gives INT_MIN and 4294967297 (2^32+1) gives 1.
TEST(TextToInt, DigitsSignsAndWrap) {
  const std::pair<Text, int> cases[] = {
      {Text("12abc"), 12},
      {Text("abc"), 0},
      {Text(""), 0},
      {Text("  -42"), -42},
      {Text("+7"), 7},
      {Text("\t\r\n 9"), 9},
      {Text("- 5"), 0},
      {Text("1 2"), 1},
      {Text("2147483647"), INT_MAX},
      {Text("2147483648"), INT_MIN},
      {Text("-2147483648"), INT_MIN},
      {Text("4294967297"), 1},
      {Text("99999999999"), static_cast<int>(99999999999LL & 0xFFFFFFFF)},
  };
  for (const auto& [t, expected] : cases) EXPECT_EQ(textToInt(t), expected) << t;
}

// Full-width digits, signs and the full-width space fold to their ASCII forms. The folded text
// then parses as usual, so "１２中" gives 12.
TEST(TextToInt, FullWidthFormsFolded) {
  EXPECT_EQ(textToInt(fromUtf8("８０")), 80);
  EXPECT_EQ(textToInt(fromUtf8("－１２")), -12);
  EXPECT_EQ(textToInt(fromUtf8("＋３")), 3);
  EXPECT_EQ(textToInt(fromUtf8("　７")), 7);  // full-width space is white space
  EXPECT_EQ(textToInt(fromUtf8("１２中")), 12);
  EXPECT_EQ(textToInt(fromUtf8("中１２")), 0);
  // Only whole characters fold: the bytes A3 B1 behind a lead byte are not a digit.
  EXPECT_EQ(textToInt(Text::fromBytes("\x81\xA3\xB1")), 0);
}

// Byte arrays keep embedded zeros, and a negative blank count gives an empty array. bytesToText
// stops at the first zero byte, so {'a',0,'b'} gives "a" and {0,'x'} gives "".
TEST(Bytes, Operations) {
  const Bytes zeroInside = {'a', 0, 'b'};
  EXPECT_EQ(bytesLength(zeroInside), 3);
  EXPECT_EQ(bytesLength(Bytes()), 0);
  EXPECT_EQ(bytesLeft(zeroInside, 2), (Bytes{'a', 0}));
  EXPECT_EQ(bytesLeft(zeroInside, 9), zeroInside);
  EXPECT_TRUE(bytesLeft(zeroInside, 0).empty());
  EXPECT_EQ(joinBytes({zeroInside, Bytes(), Bytes{'c'}}), (Bytes{'a', 0, 'b', 'c'}));
  EXPECT_TRUE(joinBytes({Bytes(), Bytes()}).empty());
  EXPECT_EQ(blankBytes(3), (Bytes{0, 0, 0}));
  EXPECT_TRUE(blankBytes(-1).empty());
  EXPECT_EQ(textToBytes(Text::fromBytes("\xD6\xD0"
                                        "a")),
            (Bytes{0xD6, 0xD0, 'a'}));
  EXPECT_TRUE(textToBytes(Text("")).empty());
  EXPECT_EQ(bytesToText(zeroInside), "a");
  EXPECT_EQ(bytesToText(Bytes{'x', 'y'}), "xy");
  EXPECT_EQ(bytesToText(Bytes{0, 'x'}), "");
}

}  // namespace
}  // namespace velmorin
