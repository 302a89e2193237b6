// What the previews walk hands its pattern: each listing line cut after its last closing key.
// The pattern must find exactly the same matches in the cut page as in the whole one.
#include <gtest/gtest.h>

#include <random>

#include "album/listing_lines.h"
#include "text/regex_matcher.h"

namespace velmorin {
namespace {

constexpr char kClosing[] = "\",\"pic_pid\"";
constexpr char kPattern[] = "pic_host\":\".*?\",\"pic_pid\"";

std::vector<Text> matchesOf(const Text& page) {
  RegexMatcher matcher;
  matcher.create(Text(kPattern), page);
  std::vector<Text> found;
  for (int k = 1; k <= matcher.matchCount(); ++k) found.push_back(matcher.matchText(k));
  return found;
}

TEST(ListingLines, EachLineEndsWithItsLastClosingKey) {
  const struct {
    Text page, kept;
  } cases[] = {
      {Text(""), Text("")},
      {Text("no key at all"), Text("")},
      {Text("a\",\"pic_pid\"tail"), Text("a\",\"pic_pid\"")},
      {Text("a\",\"pic_pid\"b\",\"PIC_Pid\"tail"),
       Text("a\",\"pic_pid\"b\",\"PIC_Pid\"")},  // any case
      {Text("one\",\"pic_pid\"x\r\ntwo\nthree\",\"pic_pid\"\rfour"),
       Text("one\",\"pic_pid\"\r\n\nthree\",\"pic_pid\"\r")},
      {Text("\",\"pic_pi\ndd\""), Text("\n")},  // a key cut by a line break is no key
      {Text("\",\"pic_pid\"\",\"pic_pid\""), Text("\",\"pic_pid\"\",\"pic_pid\"")},
      {Text::fromBytes("\xB0\xA1\",\"pic_pid\"\xB0\xA1"),
       Text::fromBytes("\xB0\xA1\",\"pic_pid\"")},  // GBK around it
      {Text("\n\n"), Text("\n\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(throughLastMarkerOfEachLine(c.page, kClosing), c.kept);
  }
}

// Pages made of the pieces the pattern cares about, in random order and letter case.
TEST(ListingLines, ThePatternFindsTheSameMatchesInTheCutPage) {
  const std::vector<Text> pieces = {Text("pic_host\":\""),
                                    Text("PIC_HOST\":\""),
                                    Text("\",\"pic_pid\""),
                                    Text("\",\"Pic_Pid\""),
                                    Text("\",\"pic_name\":\""),
                                    Text("a.jpg"),
                                    Text("\\/"),
                                    Text("\n"),
                                    Text("\r"),
                                    Text("\r\n"),
                                    Text("\""),
                                    Text(","),
                                    Text("pic_"),
                                    Text::fromBytes("\xD6\xD0")};
  std::mt19937 random(20250611);
  for (int round = 0; round < 3000; ++round) {
    Text page;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) page += pieces[random() % pieces.size()];
    SCOPED_TRACE(page);
    ASSERT_EQ(matchesOf(throughLastMarkerOfEachLine(page, kClosing)), matchesOf(page));
  }
}

}  // namespace
}  // namespace velmorin
