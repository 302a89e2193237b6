#pragma once
// Public suffixes (com, cn, com.cn, github.io ...): names under which anyone may register a
// site, so a cookie scoped to one would reach every site under it.
#include <string_view>

namespace velmorin {

// Whether domain (any case, a leading "." and a trailing "/" or "." ignored) is a public
// suffix by the Public Suffix List; a name the list knows nothing of is not one.
bool isPublicSuffix(std::string_view domain);

}  // namespace velmorin
