// Netscape cookie lines as the store reads and writes them: what counts as a cookie, and the
// canonical form that libcurl reads back as the same cookie.
#include <gtest/gtest.h>

#include "platform/cookie_lines.h"

namespace velmorin {
namespace {

// Each case gives a line, whether parseCookieLine accepts it, and the line cookieLine writes back
// for it. A TRUE subdomain flag gives the domain a leading dot, and a FALSE one drops it. A
// missing value comes back as an empty seventh field, and an expiry that is not a number, like
// "soon", comes back as 0. The last case passes length 31 so the string keeps the zero byte and
// the "w" after it: 29 bytes up to "v", then "\0", then "w".
TEST(CookieLines, ParsesWhatLibcurlReadsTheSameWay) {
  const struct {
    std::string line;
    bool cookie;
    std::string canonical;  // cookieLine of the parsed cookie
  } cases[] = {
      {"a.example\tFALSE\t/\tFALSE\t0\tn\tv", true, "a.example\tFALSE\t/\tFALSE\t0\tn\tv"},
      {"#HttpOnly_.a.example\tTRUE\t/p\tTRUE\t99\tn\tv", true,
       "#HttpOnly_.a.example\tTRUE\t/p\tTRUE\t99\tn\tv"},
      {"a.example\tTRUE\t/\tFALSE\t0\tn\tv", true, ".a.example\tTRUE\t/\tFALSE\t0\tn\tv"},
      // A leading "." without the subdomain flag: that host only, as libcurl reads it.
      {".a.example\tFALSE\t/\tFALSE\t0\tn\tv", true, "a.example\tFALSE\t/\tFALSE\t0\tn\tv"},
      {"a.example\tFALSE\t/\tFALSE\t0\tn\t", true, "a.example\tFALSE\t/\tFALSE\t0\tn\t"},
      {"a.example\tFALSE\t/\tFALSE\t0\tn", true, "a.example\tFALSE\t/\tFALSE\t0\tn\t"},
      {"a.example\tFALSE\t/\tFALSE\tsoon\tn\tv", true, "a.example\tFALSE\t/\tFALSE\t0\tn\tv"},
      {"# Netscape HTTP Cookie File", false, ""},
      {"", false, ""},
      {".\tFALSE\t/\tFALSE\t0\tn\tv", false, ""},  // no domain: libcurl writes it back empty
      {".\tTRUE\t/\tFALSE\t0\tn\tv", false, ""},
      {"..a\tTRUE\t/\tFALSE\t0\tn\tv", false, ""},
      {"\tFALSE\t/\tFALSE\t0\tn\tv", false, ""},  // empty fields shift libcurl's reading
      {"a.example\tFALSE\t\tFALSE\t0\tn\tv", false, ""},
      {"a.example\tFALSE\t/\tFALSE\t0\t\tv", false, ""},
      {"a.example\tFALSE\t/\tFALSE\t0\tn\tv\textra", false, ""},
      {"a.example\tFALSE\t/\tFALSE", false, ""},
      {std::string("a.example\tFALSE\t/\tFALSE\t0\tn\tv\0w", 31), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    StoredCookie cookie;
    // ASSERT ends the test at the first wrong verdict, so a rejected line never reaches cookieLine
    // below.
    ASSERT_EQ(parseCookieLine(c.line, &cookie), c.cookie);
    // A refused line has no canonical form; its expected text stays "" and is never compared.
    if (!c.cookie) continue;
    EXPECT_EQ(cookieLine(cookie), c.canonical);
    StoredCookie again;
    // The canonical line must parse again and write back unchanged, so that a saved store reads
    // back as the same cookies.
    ASSERT_TRUE(parseCookieLine(cookieLine(cookie), &again));
    EXPECT_EQ(cookieLine(again), c.canonical);
  }
}

// With a bound of 2 the keys go: a/first, then b/second. A.EXAMPLE has the same key, so it only
// replaces the value. The /x path is a third key and is refused. Expiry 1 counts as past for the
// 1000 passed in, so it removes b and frees a slot for c. The final a line replaces the value of a
// in its first place.
TEST(CookieLines, LiveLinesOnePerKeyInFileOrderWithinTheBound) {
  const std::string text =
      "# Netscape HTTP Cookie File\r\n"
      "a.example\tFALSE\t/\tFALSE\t0\tfirst\t1\r\n"
      "b.example\tFALSE\t/\tFALSE\t0\tsecond\t2\n"
      "A.EXAMPLE\tFALSE\t/\tFALSE\t0\tfirst\treplaced\n"  // the same cookie: domains ignore case
      "a.example\tFALSE\t/x\tFALSE\t0\tfirst\tpast-the-bound\n"  // another path: a new key
      "b.example\tFALSE\t/\tFALSE\t1\tsecond\t2\n"               // expired: removes the cookie
      "c.example\tFALSE\t/\tFALSE\t0\tthird\tin-its-place\n"
      "a.example\tFALSE\t/\tFALSE\t0\tfirst\tlast";
  const CookieLines lines = liveCookieLines(text, 1000, 2);
  std::vector<std::string> got;
  for (const std::string& key : lines.keys()) got.push_back(*lines.find(key));
  EXPECT_EQ(got, (std::vector<std::string>{"a.example\tFALSE\t/\tFALSE\t0\tfirst\tlast",
                                           "c.example\tFALSE\t/\tFALSE\t0\tthird\tin-its-place"}));
  // fileText writes the header and one line per cookie ending in "\n", even though the input used
  // "\r\n".
  EXPECT_EQ(lines.fileText(), "# Netscape HTTP Cookie File\n" + got[0] + "\n" + got[1] + "\n");
}

// Lines "key=value" as CookieLines, and back.
CookieLines linesOf(std::initializer_list<std::string> pairs) {
  CookieLines lines;
  // The key is the text before "=". For a pair without "=", find gives npos and the whole text
  // becomes the key.
  for (const std::string& p : pairs) lines.put(p.substr(0, p.find('=')), p);
  return lines;
}
std::vector<std::string> pairsOf(const CookieLines& lines) {
  std::vector<std::string> out;
  for (const std::string& key : lines.keys()) out.push_back(*lines.find(key));
  return out;
}

// withChanges(theirs, base, ours, 3) starts from theirs, the file as it is now. A key where ours
// matches base keeps theirs, even if theirs removed it. A key this process changed or added takes
// ours, and the later write wins a conflict. A key in base but not in ours is dropped. New keys go
// after theirs in order, and stop once 3 keys exist: in the last case c is changed to 2 and d
// would be the fourth key.
TEST(CookieLines, OnlyThisProcesssChangesGoIntoTheFileAsItIsNow) {
  const struct {
    const char* what;
    CookieLines theirs, base, ours;
    std::vector<std::string> expected;
  } cases[] = {
      {"nothing changed here",
       linesOf({"a=2", "b=1"}),
       linesOf({"a=1"}),
       linesOf({"a=1"}),
       {"a=2", "b=1"}},
      {"added here", linesOf({"a=2"}), linesOf({"a=1"}), linesOf({"a=1", "c=1"}), {"a=2", "c=1"}},
      {"changed here", linesOf({"a=1", "b=1"}), linesOf({"a=1"}), linesOf({"a=3"}), {"a=3", "b=1"}},
      {"changed on both sides: the later write wins",
       linesOf({"a=2"}),
       linesOf({"a=1"}),
       linesOf({"a=3"}),
       {"a=3"}},
      {"removed here", linesOf({"a=1", "b=2"}), linesOf({"a=1", "b=1"}), linesOf({"b=1"}), {"b=2"}},
      {"removed elsewhere, untouched here",
       linesOf({"b=1"}),
       linesOf({"a=1", "b=1"}),
       linesOf({"a=1", "b=1"}),
       {"b=1"}},
      {"new keys stop at the bound",
       linesOf({"a=1", "b=1", "c=1"}),
       linesOf({}),
       linesOf({"c=2", "d=1"}),
       {"a=1", "b=1", "c=2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // pairsOf lists the keys in the result's own order, so the expected vectors also check where
    // added keys land.
    EXPECT_EQ(pairsOf(withChanges(c.theirs, c.base, c.ours, 3)), c.expected);
  }
}

}  // namespace
}  // namespace velmorin
