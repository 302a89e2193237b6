#pragma once
// A cookie file given with --cookies: Netscape cookies.txt (as browser export add-ons and
// other downloaders write it) or the JSON array of cookies that browser extensions export.
#include <string>
#include <vector>

namespace velmorin {

// The file's live cookie lines, at most as many as the per-user store keeps. False with a
// reason when it cannot be read, is not a regular file or is larger than a store may be,
// or is JSON but not an export of cookies.
bool cookieFileLines(const std::string& file, std::vector<std::string>* lines, std::string* error);

}  // namespace velmorin
