#pragma once
// A Netscape cookie file (the cookies.txt that browser export add-ons and other
// downloaders write) given with --cookies.
#include <string>
#include <vector>

namespace velmorin {

// The file's live cookie lines, at most as many as the per-user store keeps. False with a
// reason when it cannot be read, is not a regular file or is larger than a store may be.
bool cookieFileLines(const std::string& file, std::vector<std::string>* lines, std::string* error);

}  // namespace velmorin
