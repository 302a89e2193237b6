#include "settings/settings.h"

#include <cstdlib>

#include "base/codepage.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

Text setting(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return fromUtf8(value != nullptr && *value != '\0' ? value : fallback);
}

}  // namespace

Text albumBase() { return setting("VELMORIN_ALBUM_BASE", "http://photo.weibo.com/"); }
Text webBase() { return setting("VELMORIN_WEB_BASE", "https://weibo.com/"); }
Text passportBase() { return setting("VELMORIN_PASSPORT_BASE", "https://passport.weibo.com/"); }
Text imageBase() { return setting("VELMORIN_IMAGE_BASE", "https://wx1.sinaimg.cn/"); }
Text loginHome() { return setting("VELMORIN_LOGIN_HOME", "https://weibo.com/"); }
Text cookieDomain() { return setting("VELMORIN_COOKIE_DOMAIN", "weibo.com/"); }

std::vector<Text> imageDomains() {
  std::vector<Text> domains;
  const TextArray names = splitText(setting("VELMORIN_IMAGE_DOMAINS", "sinaimg.cn"), ",");
  for (const Text& name : names.members())
    if (const Text trimmed = trimText(name); !trimmed.empty()) domains.push_back(trimmed);
  return domains;
}

}  // namespace velmorin
