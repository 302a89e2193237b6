#pragma once
// Where a login's cookie text may travel: the service's own hosts. A request carries the
// text, and its answer may change it, only when the request's host is the home host or lies
// within one of the service's domains, and never over http when the home address is https.
#include <string>
#include <vector>

#include "base/text_types.h"

namespace velmorin {

class CookieScope {
 public:
  // homeUrl: the service's base address (its host and scheme count, its port does not).
  // domains: names such as "weibo.com/" or "sinaimg.cn"; a port or path after the name, a
  // scheme before it and leading dots are ignored; unusable entries are left out.
  CookieScope(const Text& homeUrl, const std::vector<Text>& domains);

  // True when url (a missing scheme means http://) may carry the text and change it: an
  // http or https address without user information whose host is the home host or within
  // one of the domains, and https when the home address is https. False for anything that
  // does not parse as such an address.
  bool covers(const Text& url) const;

 private:
  std::string homeHost_;
  bool homeSecure_ = false;
  std::vector<std::string> domains_;
};

// The rule cookies follow: host equals domain or ends with "." + domain; an IP address
// matches only itself. Both are compared in ASCII lower case, a trailing "." ignored.
bool hostWithinDomain(const std::string& host, const std::string& domain);

}  // namespace velmorin
