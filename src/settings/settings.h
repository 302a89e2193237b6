#pragma once
// Deployment settings: the service's addresses, overridable from the environment so that
// tests and the demo can point the program at a local replica.
#include <string>
#include <vector>

#include "base/text_types.h"

namespace velmorin {

Text albumBase();  // VELMORIN_ALBUM_BASE, default "https://photo.weibo.com/"
// Today's service: the web API and profile host, the guest-session host and the image host
// for a picture the answers name only by its id. Requests go there whatever host a pasted
// profile link names, as album requests go to albumBase. Only the wall walk uses these, and
// it builds its URLs as std::string: they hold the same bytes as the Text settings.
std::string webBase();       // VELMORIN_WEB_BASE, default "https://weibo.com/"
std::string passportBase();  // VELMORIN_PASSPORT_BASE, default "https://passport.weibo.com/"
std::string imageBase();     // VELMORIN_IMAGE_BASE, default "https://wx1.sinaimg.cn/"
Text loginHome();            // VELMORIN_LOGIN_HOME, default "https://weibo.com/"
Text cookieDomain();         // VELMORIN_COOKIE_DOMAIN, default "weibo.com/"
// The service's image hosts besides the album host and cookieDomain: may receive and set
// the session cookie. VELMORIN_IMAGE_DOMAINS, comma-separated, default "sinaimg.cn";
// blanks around the names and empty names are left out, and so are public suffixes
// ("cn", "com.cn"), which would hand the session cookie to every site under them.
std::vector<Text> imageDomains();
// The names of VELMORIN_IMAGE_DOMAINS that imageDomains leaves out as public suffixes.
std::vector<Text> publicSuffixImageDomains();

}  // namespace velmorin
