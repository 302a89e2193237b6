#include "cookies/import/cookie_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cookies/import/json_cookie_export.h"
#include "platform/cookie_lines.h"
#include "platform/cookie_store.h"
#include "platform/cookie_store_file.h"

namespace velmorin {

bool cookieFileLines(const std::string& file, std::vector<std::string>* lines, std::string* error) {
  const CookieFileRead read = readCookieFile(file);
  if (!read.exists || !read.usable) {
    *error = "cannot read the cookie file " +
             (read.exists ? read.problem : file + ": " + std::strerror(ENOENT));
    return false;
  }
  std::string text = read.text;
  if (looksLikeJson(text)) {
    std::vector<std::string> exported;
    std::string why;
    if (!jsonExportLines(text, &exported, &why)) {
      *error = "the cookie file " + file + " is a JSON cookie export that cannot be read: it " +
               why;
      return false;
    }
    text.clear();
    for (const std::string& line : exported) text += line + "\n";
  }
  // Bounded as the store is: libcurl's jar slows down with the square of its size.
  const CookieLines live = liveCookieLines(text, std::time(nullptr), kMaxStoredCookies);
  for (const std::string& key : live.keys()) lines->push_back(*live.find(key));
  return true;
}

}  // namespace velmorin
