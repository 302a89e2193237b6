#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <unordered_set>

#include "base/codepage.h"
#include "base/text_types.h"

namespace velmorin {
namespace {

static_assert(!std::is_convertible_v<char, Text>, "a single byte is no text");
static_assert(!std::is_convertible_v<Text, std::string_view>, "bytes() or view() say so");
static_assert(std::is_same_v<decltype(Text().bytes()), const std::string&>);
// Code-page-936 text and UTF-8 or raw bytes never turn into each other unnamed: each way
// goes through Text::fromBytes, fromUtf8, bytes() or toUtf8.
static_assert(!std::is_convertible_v<std::string, Text>, "Text::fromBytes or fromUtf8 say so");
static_assert(!std::is_convertible_v<const std::string&, Text>);
static_assert(!std::is_constructible_v<Text, std::string>);
static_assert(!std::is_convertible_v<Text, std::string>, "bytes() or toUtf8 say so");
static_assert(!std::is_convertible_v<const Text&, const std::string&>);
static_assert(!std::is_constructible_v<std::string, Text>);
static_assert(!std::is_convertible_v<const char*, Text>, "a pointer carries no checked bytes");
static_assert(!std::is_assignable_v<Text&, std::string>);
static_assert(!std::is_assignable_v<std::string&, Text>);

TEST(TextType, AnAsciiLiteralAndFromBytesHoldExactlyTheirBytes) {
  constexpr AsciiLiteral literal("http://");
  EXPECT_EQ(literal.view(), "http://");
  EXPECT_EQ(Text(literal).bytes(), "http://");
  const Text gbk = Text::fromBytes("\xCF\xC2\xD4\xD8");  // 下载 in code page 936
  EXPECT_EQ(gbk.size(), 4u);
  EXPECT_EQ(toUtf8(gbk), "下载");
  EXPECT_EQ(fromUtf8("下载"), gbk);
}

TEST(TextType, OrdersByUnsignedBytesSoDoubleByteCharactersFollowAscii) {
  const struct {
    const char* lower;
    const char* higher;
  } cases[] = {
      {"", "a"},        {"a", "b"},        {"ab", "abc"},
      {"\x7F", "\x80"}, {"z", "\xB0\xA1"}, {"\xB0\xA1", "\xB0\xA2"},
  };
  for (const auto& c : cases) {
    const Text lower = Text::fromBytes(c.lower), higher = Text::fromBytes(c.higher);
    SCOPED_TRACE(c.higher);
    EXPECT_LT(lower, higher);
    EXPECT_GT(higher, lower);
    EXPECT_NE(lower, higher);
    EXPECT_EQ(lower, Text::fromBytes(c.lower));
  }
}

TEST(TextType, JoinsAndKeysUnorderedSetsByItsBytes) {
  Text joined = Text::fromBytes("\xCF\xC2");
  joined += Text::fromBytes("\xD4\xD8");
  EXPECT_EQ(joined + Text::fromBytes("!"), Text::fromBytes("\xCF\xC2\xD4\xD8!"));
  std::unordered_set<Text> seen{joined, Text::fromBytes("a")};
  EXPECT_EQ(seen.count(fromUtf8("下载")), 1u);
  EXPECT_EQ(seen.count(Text::fromBytes("b")), 0u);
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace velmorin
