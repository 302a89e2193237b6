#include "cookies/bounded_merge.h"

#include <algorithm>
#include <unordered_set>

#include "cookies/merge_cookies.h"
#include "text/text_ops.h"

namespace velmorin {

std::size_t cookiePairCount(const Text& cookieText) {
  return cookieText.empty()
             ? 0
             : std::count(cookieText.bytes().begin(), cookieText.bytes().end(), ';') + 1;
}

std::size_t mergeCookiesWithin(Text& current, Text& incoming, const CookieBound& bound) {
  const Text before = removeSpaces(current);
  incoming = removeSpaces(incoming);
  // A login that already exceeds the bound (a large stored one) may still be updated; it
  // is measured in the form a merge gives it ("; " between members).
  Text normal = before, nothing;
  mergeCookies(normal, nothing);
  const std::size_t maxBytes = std::max(bound.maxBytes, normal.size());
  const std::size_t maxPairs = std::max(bound.maxPairs, cookiePairCount(normal));
  auto fits = [&](const Text& t) { return t.size() <= maxBytes && cookiePairCount(t) <= maxPairs; };

  Text merged = before, in = incoming;
  mergeCookies(merged, in);
  if (fits(merged)) {
    current = merged;
    return 0;
  }

  std::unordered_set<Text> held;
  const TextArray heldMembers = splitText(before, Text(";"));
  for (const Text& m : heldMembers.members()) held.insert(cookieName(m));
  Text known;
  std::size_t taken = 0, left = 0;
  const TextArray incomingMembers = splitText(incoming, Text(";"));
  for (const Text& m : incomingMembers.members()) {
    if (held.count(cookieName(m)) == 0) {
      ++left;
    } else {
      known += (taken++ == 0 ? Text() : Text(";")) + m;
    }
  }
  merged = before;
  mergeCookies(merged, known);
  if (fits(merged)) {
    current = merged;
    return left;
  }
  return cookiePairCount(incoming);
}

}  // namespace velmorin
