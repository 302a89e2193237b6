/*
 * Reads the deployment addresses from environment variables with built-in defaults, reading them
 * again on every call, so a change to the environment shows at the next call. The image domain
 * list is split on commas, trimmed, and divided by the public suffix test into the names kept and
 * the names left out.
 */
#include "settings/settings.h"

#include <cstdlib>

#include "base/codepage.h"
#include "settings/public_suffix.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

// An unset variable and an empty one both give the fallback; the value is taken as UTF-8.
Text setting(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return fromUtf8(value != nullptr && *value != '\0' ? value : fallback);
}

}  // namespace

Text albumBase() { return setting("VELMORIN_ALBUM_BASE", "https://photo.weibo.com/"); }
std::string webBase() { return setting("VELMORIN_WEB_BASE", "https://weibo.com/").bytes(); }
std::string passportBase() {
  return setting("VELMORIN_PASSPORT_BASE", "https://passport.weibo.com/").bytes();
}
std::string imageBase() {
  return setting("VELMORIN_IMAGE_BASE", "https://wx1.sinaimg.cn/").bytes();
}
Text loginHome() { return setting("VELMORIN_LOGIN_HOME", "https://weibo.com/"); }
Text cookieDomain() { return setting("VELMORIN_COOKIE_DOMAIN", "weibo.com/"); }

namespace {

// The names of VELMORIN_IMAGE_DOMAINS, public suffixes among them or (publicSuffixes) alone.
std::vector<Text> imageDomainNames(bool publicSuffixes) {
  std::vector<Text> domains;
  // For "a.example, cn ,," the call with false gives a.example and the one with true gives cn; the
  // empty names reach neither list.
  const TextArray names = splitText(setting("VELMORIN_IMAGE_DOMAINS", "sinaimg.cn"), Text(","));
  for (const Text& name : names.members())
    if (const Text trimmed = trimText(name);
        !trimmed.empty() && isPublicSuffix(toUtf8(trimmed)) == publicSuffixes)
      domains.push_back(trimmed);
  return domains;
}

}  // namespace

std::vector<Text> imageDomains() { return imageDomainNames(false); }
std::vector<Text> publicSuffixImageDomains() { return imageDomainNames(true); }

}  // namespace velmorin
