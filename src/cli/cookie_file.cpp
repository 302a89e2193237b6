#include "cli/cookie_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace velmorin {

bool readCookieFile(const std::string& file, std::vector<std::string>* lines,
                    std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in.good()) {
    *error = "cannot read the cookie file " + file + ": " + std::strerror(errno);
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(std::move(line));
  }
  if (in.bad()) {
    *error = "cannot read the cookie file " + file + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace velmorin
