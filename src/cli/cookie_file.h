#pragma once
// A Netscape cookie file (the cookies.txt that browser export add-ons and other
// downloaders write).
#include <string>
#include <vector>

namespace velmorin {

// The file's lines, line ends (LF or CRLF) removed. False with a reason when the file
// cannot be read.
bool readCookieFile(const std::string& file, std::vector<std::string>* lines,
                    std::string* error);

}  // namespace velmorin
