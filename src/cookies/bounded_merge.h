#pragma once
// A cookie text that answers cannot grow without end: servers refuse Cookie lines over
// 8-16 KB, so a login that grew past that would end every later request.
#include <cstddef>

#include "base/text_types.h"

namespace velmorin {

struct CookieBound {
  std::size_t maxBytes = std::size_t{16} * 1024;
  std::size_t maxPairs = 150;
};

// The number of members of a cookie text (0 for the empty text).
std::size_t cookiePairCount(const Text& cookieText);

// mergeCookies(current, incoming), unless the result would exceed the bound (or exceed it
// further, when current already does): then only the incoming members whose names current
// already holds are merged (updates and deletions of the login's own members), and when
// even that would exceed it, current stays as it is. incoming is left without spaces, as
// mergeCookies leaves it. Returns how many incoming members were left out.
std::size_t mergeCookiesWithin(Text& current, Text& incoming, const CookieBound& bound);

}  // namespace velmorin
