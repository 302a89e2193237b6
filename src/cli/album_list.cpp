#include "cli/album_list.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace velmorin {

bool readAlbumList(const std::string& path, std::vector<std::string>* links, std::string* error) {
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
  bool first = true;
  for (std::string line; std::getline(in, line); first = false) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const auto begin = line.find_first_not_of(blanks);
    if (begin == std::string::npos || line[begin] == '#') continue;
    links->push_back(line.substr(begin, line.find_last_not_of(blanks) + 1 - begin));
  }
  if (in.bad()) {
    *error = "cannot read the album list " + path;
    return false;
  }
  return true;
}

}  // namespace velmorin
