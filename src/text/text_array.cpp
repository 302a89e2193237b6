// Splitting a text into a TextArray.
#include "text/text_ops.h"
#include "text/text_scan.h"

namespace velmorin {

TextArray splitText(const Text& text, const Text& separator, std::optional<int> maxCount) {
  const std::string& t = text.bytes();
  if (t.empty() || (maxCount && *maxCount <= 0)) return TextArray();
  if (separator.empty()) return TextArray({text});
  std::vector<Text> members;
  std::size_t n = t.size(), m = separator.size(), p = 0;
  while (p + m <= n) {
    std::size_t q = scan::findForward(t, p, separator.view(), false);
    if (q == scan::npos) break;
    members.push_back(Text::fromBytes(t.substr(p, q - p)));
    p = q + m;
    // At the limit the rest is dropped, not joined to the last member.
    if (maxCount && members.size() == static_cast<std::size_t>(*maxCount))
      return TextArray(std::move(members));
  }
  if (p < n) members.push_back(Text::fromBytes(t.substr(p, n - p)));
  return TextArray(std::move(members));
}

}  // namespace velmorin
