#include "cli/album_session.h"

#include "album/settings.h"
#include "cli/cookie_match.h"
#include "cookies/merge_cookies.h"

namespace velmorin {

bool albumSessionFrom(const std::vector<std::string>& lines, Text* cookieText,
                      std::string* error) {
  Text album, domain;
  if (!matchCookies(lines, albumBase(), &album, error) ||
      !matchCookies(lines, "http://" + cookieDomain(), &domain, error))
    return false;
  *cookieText = mergeCookies(domain, album);
  return true;
}

}  // namespace velmorin
