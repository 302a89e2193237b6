/*
 * Builds the cookie text for album requests from cookie-file lines: cookies matching the album
 * base and those matching the cookie domain are merged. It also decides whether a cookie's domain
 * is one of those two hosts or a domain above them.
 */
#include "cli/album_session.h"

#include "base/ascii_case.h"
#include "cookies/merge_cookies.h"
#include "net/file/request_file.h"
#include "platform/cookie_match.h"
#include "settings/settings.h"

namespace velmorin {
namespace {

// host, then each domain above it: "photo.weibo.com", "weibo.com", "com".
bool isHostOrParent(const std::string& domain, const std::string& host) {
  // Tries the whole host, then each part after a dot. For host "a.b.com", from 0 compares
  // "a.b.com", the dot at 1 gives 2 and "b.com", the dot at 3 gives 4 and "com", and then find
  // returns npos.
  for (size_t from = 0; from != std::string::npos; from = host.find('.', from)) {
    if (from > 0) ++from;
    if (host.compare(from, std::string::npos, domain) == 0) return true;
  }
  return false;
}

}  // namespace

bool albumSessionFrom(const std::vector<std::string>& lines, Text* cookieText, std::string* error) {
  Text album, domain;
  if (!matchCookies(lines, albumBase(), &album, error) ||
      !matchCookies(lines, "http://" + cookieDomain(), &domain, error))
    return false;
  *cookieText = mergeCookies(domain, album);
  return true;
}

bool mayGoToAlbum(const std::string& domain) {
  std::string bare = asciiLowered(domain);
  // A leading dot on a domain is dropped, and a domain that is then empty matches nothing.
  if (!bare.empty() && bare.front() == '.') bare.erase(0, 1);
  if (bare.empty()) return false;
  return isHostOrParent(bare, asciiLowered(urlHost(albumBase()))) ||
         isHostOrParent(bare, asciiLowered(urlHost("http://" + cookieDomain())));
}

}  // namespace velmorin
