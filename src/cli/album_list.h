#pragma once
// -i FILE: the album links of a list file.
#include <string>
#include <vector>

namespace velmorin {

// One link per line; blanks around a link are dropped, blank lines and lines whose first
// non-blank character is "#" are skipped; CR LF line ends and a UTF-8 byte-order mark are
// understood. "-" reads standard input. False with `error` set when the file cannot be read.
bool readAlbumList(const std::string& path, std::vector<std::string>* links, std::string* error);

}  // namespace velmorin
