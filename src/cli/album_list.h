#pragma once
// -i FILE: the album links of a list file.
#include <cstddef>
#include <string>
#include <vector>

namespace velmorin {

// The longest line a list may hold; the rest of a longer line is read past, never kept.
inline constexpr std::size_t kAlbumListLineCap = std::size_t{8} * 1024;

struct ListedLink {
  int line = 0;          // 1-based line number in the list
  std::string link;      // blanks around it dropped; "" for a line over the cap
  bool tooLong = false;  // the line held more than kAlbumListLineCap bytes
};

// One link per line; blanks around a link are dropped, blank lines and lines whose first
// non-blank character is "#" are skipped; CR LF line ends and a UTF-8 byte-order mark are
// understood. "-" reads standard input. At most kAlbumListLineCap bytes of a line are held.
// False with `error` set when the file cannot be read.
bool readAlbumList(const std::string& path, std::vector<ListedLink>* links, std::string* error);

}  // namespace velmorin
