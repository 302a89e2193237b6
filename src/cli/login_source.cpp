#include "cli/login_source.h"

#include <vector>

#include "cli/album_session.h"
#include "cli/browser_cookies.h"
#include "cli/cookie_file.h"
#include "platform/cookie_store.h"

namespace velmorin {

bool readLogin(const LoginSource& source, Text* cookieText, std::string* error) {
  if (!source.browser.empty()) return albumSessionFromBrowser(source.browser, cookieText, error);
  std::vector<std::string> lines;
  if (!source.cookieFile.empty()) {
    if (!readCookieFile(source.cookieFile, &lines, error)) return false;
  } else {
    // The login the desktop program made lives in the per-user cookie store.
    for (const StoredCookie& cookie : CookieStore::instance().cookies())
      lines.push_back(netscapeLine(cookie));
  }
  return albumSessionFrom(lines, cookieText, error);
}

}  // namespace velmorin
