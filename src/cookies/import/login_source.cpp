#include "cookies/import/login_source.h"

#include <vector>

#include "cookies/import/album_session.h"
#include "cookies/import/browser_cookies.h"
#include "cookies/import/cookie_file.h"
#include "platform/cookie_lines.h"
#include "platform/cookie_store.h"

namespace velmorin {

bool readLogin(const LoginSource& source, Text* cookieText, std::string* error) {
  CookieStore& store = CookieStore::instance();
  std::vector<std::string> lines;
  if (!source.browser.empty() || !source.cookieFile.empty()) {
    // The walks' cookies must not reach the desktop program's store, nor come from it.
    store.detachFromFile();
    if (!source.browser.empty()) return albumSessionFromBrowser(source.browser, cookieText, error);
    if (!cookieFileLines(source.cookieFile, &lines, error)) return false;
  } else if (const std::string problem = store.fileProblem(); !problem.empty()) {
    *error = "cannot use the stored login: " + problem +
             "; it is left as it is (make it a readable file of at most 16 MiB, remove it, or "
             "give --cookies FILE)";
    return false;
  } else {
    // The login the desktop program made lives in the per-user cookie store.
    for (const StoredCookie& cookie : store.cookies()) lines.push_back(cookieLine(cookie));
  }
  return albumSessionFrom(lines, cookieText, error);
}

std::string noLoginNotice(const LoginSource& source) {
  std::string where;
  if (!source.browser.empty()) {
    where = "the browser profile " + source.browser + " holds no cookie for the album";
  } else if (!source.cookieFile.empty()) {
    where = source.cookieFile + " holds no cookie for the album";
  } else {
    where =
        "the desktop program has stored none (log in there, or give --cookies or "
        "--cookies-from-browser)";
  }
  return "no login: " + where + "; the album is asked without one";
}

}  // namespace velmorin
