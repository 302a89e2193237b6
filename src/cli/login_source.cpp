/*
 * Gathers the cookies of one login source as Netscape lines and hands them to albumSessionFrom. A
 * browser profile goes first, then a cookie file, then the per-user store; noLoginNotice names the
 * same source, in the same order, when it yields no login.
 */
#include "cli/login_source.h"

#include <vector>

#include "cli/album_session.h"
#include "cli/browser_cookies.h"
#include "cli/cookie_file.h"
#include "platform/cookie_store.h"

namespace velmorin {

bool readLogin(const LoginSource& source, Text* cookieText, std::string* error) {
  // The browser path produces the session text itself and never builds lines.
  if (!source.browser.empty()) return albumSessionFromBrowser(source.browser, cookieText, error);
  std::vector<std::string> lines;
  if (!source.cookieFile.empty()) {
    if (!readCookieFile(source.cookieFile, &lines, error)) return false;
  } else {
    // The login the desktop program made lives in the per-user cookie store.
    for (const StoredCookie& cookie : CookieStore::instance().cookies())
      lines.push_back(netscapeLine(cookie));
  }
  // The cookie-file lines and the converted store cookies go through the same call from here on.
  return albumSessionFrom(lines, cookieText, error);
}

std::string noLoginNotice(const LoginSource& source) {
  std::string where;
  if (!source.browser.empty()) {
    where = "the browser profile " + source.browser + " holds no cookie for the album";
  } else if (!source.cookieFile.empty()) {
    where = source.cookieFile + " holds no cookie for the album";
  } else {
    where = "no login stored by the desktop program (log in there, or give --cookies or "
            "--cookies-from-browser)";
  }
  return "no login: " + where + "; the album is asked without one";
}

}  // namespace velmorin
