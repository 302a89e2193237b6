#include <gtest/gtest.h>

#include "base/codepage.h"

namespace velmorin {
namespace {

TEST(CodePage, RoundTripsChineseThroughUtf8AndUtf16) {
  const Text zhongwen = Text::fromBytes("\xD6\xD0\xCE\xC4");  // 中文 in code page 936
  EXPECT_EQ(toUtf8(zhongwen), "中文");
  EXPECT_EQ(fromUtf8("中文"), zhongwen);
  EXPECT_EQ(toUtf16(zhongwen), u"中文");
  EXPECT_EQ(fromUtf16(u"中文"), zhongwen);
}

TEST(CodePage, UnmappableAndInvalidInputBecomeQuestionMarks) {
  EXPECT_EQ(fromUtf8("a\xF0\x9F\x98\x80z"), Text("a?z"));        // an emoji has no GBK form
  EXPECT_EQ(toUtf8(Text::fromBytes("a\xFF")), "a?");             // a lone lead byte at the end
  EXPECT_EQ(fromUtf8("\xE2\x82\xAC"), Text::fromBytes("\x80"));  // the euro sign is 0x80 in CP936
}

TEST(CodePage, Utf16EndsAtAZeroUnitAndUnmappableUnitsBecomeQuestionMarks) {
  EXPECT_EQ(fromUtf16(std::u16string(u"A\0b", 3)), Text("A"));
  EXPECT_EQ(fromUtf16(u"\u20AC"), Text::fromBytes("\x80"));  // the euro sign
  EXPECT_EQ(fromUtf16(u"a\U0001F600z"), Text("a?z"));        // a surrogate pair, no GBK form
  EXPECT_EQ(toUtf16(Text::fromBytes(std::string("a\0b", 3))),
            std::u16string(u"a\0b", 3));  // zeros kept
  const Text mixed = fromUtf8("下载 photo 成功");
  EXPECT_EQ(fromUtf16(toUtf16(mixed)), mixed);
}

TEST(CodePage, UnknownCharsetIsReported) {
  EXPECT_FALSE(convertCharset("abc", "no-such-charset", "UTF-8").has_value());
  EXPECT_EQ(convertCharset("\xE4\xB8\xAD", "utf-8", "GBK"), std::string("\xD6\xD0"));
}

TEST(CodePage, AsciiInAnAsciiCompatibleCharsetNeedsNoConversion) {
  struct Case {
    std::string bytes, charset;
    bool unchanged;
  } cases[] = {
      {"{\"a\":1}", "utf-8", true},      {"{\"a\":1}", "UTF8", true},
      {"abc", "GB2312", true},           {std::string("a\0b", 3), "ascii", true},
      {"a\xE4\xB8\xAD", "utf-8", false}, {"abc", "UTF-16LE", false},
      {"abc", "x-no-such-set", false},   {"abc\x80", "gbk", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset + " " + c.bytes);
    EXPECT_EQ(unchangedAsCodePage936(c.bytes, c.charset), c.unchanged);
    // What it promises: the conversion would give the same bytes.
    if (c.unchanged) {
      EXPECT_EQ(convertCharset(c.bytes, c.charset, "CP936"), c.bytes);
    }
  }
}

}  // namespace
}  // namespace velmorin
