// RegexMatcher with the two patterns the program uses, over arbitrary subjects: every match
// and group is a real piece of the subject, found where the matcher says it is.
#include "text/regex_matcher.h"
#include "base/codepage.h"
#include "fuzz_text.h"
#include "net/page/page_response.h"
#include "text/text_ops.h"

using namespace velmorin;
using velmorin::fuzz::check;

namespace {

constexpr char kPhotoEntry[] = "pic_host\":\".*?\",\"pic_pid\"";
constexpr char kMetaCharset[] = "<meta.+?charset=[^\\w]?([-\\w]+)";

bool foldedEqual(const Text& a, const Text& b) {
  return a.size() == b.size() && toLower(a) == toLower(b);
}

void checkMatches(const Text& pattern, const Text& subject) {
  RegexMatcher matcher;
  if (!matcher.create(pattern, subject)) return;
  // Positions are only meaningful for a subject that survives the trip through UTF-8.
  const bool exact = fromUtf8(toUtf8(subject)) == subject;
  const int count = matcher.matchCount();
  check(count >= 0, "negative match count");
  for (int n = 1; n <= count && n <= 64; ++n) {
    int position = -7;
    const Text match = matcher.matchText(n, &position);
    check(position != -7, "position not written");
    if (exact) {
      check(!match.empty() && position >= 0 &&
                foldedEqual(Text::fromBytes(subject.bytes().substr(static_cast<size_t>(position),
                                                                   match.size())),
                            match),
            "match not at its position", match);
    }
    const int groups = matcher.subMatchCount();
    for (int m = 1; m <= groups; ++m) {
      const Text group = matcher.subMatchText(n, m);
      check(match.bytes().find(group.bytes()) != std::string::npos || !exact,
            "group outside its match", group);
    }
  }
  check(matcher.matchText(0).empty() && matcher.matchText(count + 1).empty(),
        "a match outside 1..count");
  (void)matcher.replaceMatches(Text("$1"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Text subject = fuzz::restText(in);
  checkMatches(Text(kPhotoEntry), subject);
  checkMatches(Text(kMetaCharset), subject);

  const Text charset = declaredCharset(subject);
  for (unsigned char c : charset.bytes())
    check(c == '-' || c == '_' || std::isalnum(c), "charset name outside [-\\w]", charset);
  return 0;
}
