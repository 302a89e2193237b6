/*
 * Reads an album list from a file or standard input through its stream buffer, keeping at most
 * kAlbumListLineCap bytes of each line. Each line that is not blank and not a comment becomes a
 * ListedLink with its 1-based line number. An overlong line becomes an entry flagged tooLong with
 * no text, so the caller can report it.
 */
#include "cli/album_list.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace velmorin {
namespace {

// The next line of in without its LF, at most cap bytes of it kept; false at the end.
bool nextLine(std::streambuf& in, size_t cap, std::string* line, bool* tooLong) {
  line->clear();
  *tooLong = false;
  int c = in.sbumpc();
  // An end of input before any byte means there are no more lines. A last line with no LF still
  // counts, because its first byte was read.
  if (c == std::char_traits<char>::eof()) return false;
  for (; c != std::char_traits<char>::eof() && c != '\n'; c = in.sbumpc()) {
    if (line->size() < cap)
      line->push_back(static_cast<char>(c));
    else
      *tooLong = true;
  }
  return true;
}

}  // namespace

bool readAlbumList(const std::string& path, std::vector<ListedLink>* links, std::string* error) {
  std::ifstream file;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      *error = "cannot read the album list " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  std::istream& in = path == "-" ? std::cin : file;
  const char* blanks = " \t\r\f\v";
  std::string line;
  bool tooLong = false;
  try {
    for (int number = 1; nextLine(*in.rdbuf(), kAlbumListLineCap, &line, &tooLong); ++number) {
      // Only the first line can carry a UTF-8 byte-order mark, and its three bytes are removed
      // before blanks are trimmed.
      if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      const auto begin = line.find_first_not_of(blanks);
      if (begin == std::string::npos || line[begin] == '#') continue;
      if (tooLong) {
        links->push_back({.line = number, .link = std::string(), .tooLong = true});
        continue;
      }
      // CR is one of the blanks, so a CR LF line end is trimmed away. For example " ab\r" gives
      // begin 1 and last non-blank 2, so the substring is (1, 2) = "ab".
      links->push_back(
          {.line = number, .link = line.substr(begin, line.find_last_not_of(blanks) + 1 - begin)});
    }
  } catch (const std::ios_base::failure&) {
    in.setstate(std::ios::badbit);  // libstdc++'s file buffer throws on a failed read
  }
  if (in.bad()) {
    *error = "cannot read the album list " + path;
    return false;
  }
  return true;
}

}  // namespace velmorin
