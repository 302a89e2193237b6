// Splitting a text into a TextArray.
#include "text/text_ops.h"
#include "text/text_scan.h"

namespace velmorin {

TextArray splitText(const Text& t, const Text& separator, std::optional<int> maxCount) {
  if (t.empty() || (maxCount && *maxCount <= 0)) return TextArray();
  if (separator.empty()) return TextArray({t});
  std::vector<Text> members;
  std::size_t n = t.size(), m = separator.size(), p = 0;
  while (p + m <= n) {
    std::size_t q = scan::findForward(t, p, separator, false);
    if (q == scan::npos) break;
    members.emplace_back(t, p, q - p);
    p = q + m;
    // At the limit the rest is dropped, not joined to the last member.
    if (maxCount && members.size() == static_cast<std::size_t>(*maxCount))
      return TextArray(std::move(members));
  }
  if (p < n) members.emplace_back(t, p, n - p);
  return TextArray(std::move(members));
}

}  // namespace velmorin
