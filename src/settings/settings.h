#pragma once
// Deployment settings: the service's addresses, overridable from the environment so that
// tests and the demo can point the program at a local replica.
#include <vector>

#include "base/text_types.h"

namespace velmorin {

Text albumBase();     // VELMORIN_ALBUM_BASE, default "https://photo.weibo.com/"
Text loginHome();     // VELMORIN_LOGIN_HOME, default "https://weibo.com/"
Text cookieDomain();  // VELMORIN_COOKIE_DOMAIN, default "weibo.com/"
// The service's image hosts besides the album host and cookieDomain: may receive and set
// the session cookie. VELMORIN_IMAGE_DOMAINS, comma-separated, default "sinaimg.cn";
// blanks around the names and empty names are left out, and so are public suffixes
// ("cn", "com.cn"), which would hand the session cookie to every site under them.
std::vector<Text> imageDomains();
// The names of VELMORIN_IMAGE_DOMAINS that imageDomains leaves out as public suffixes.
std::vector<Text> publicSuffixImageDomains();

}  // namespace velmorin
