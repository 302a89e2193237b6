#pragma once
// Where a login's cookie text may travel: the service's own hosts. A request carries the
// text, and its answer may change it, only when the request's host is the home host or lies
// within one of the service's domains, and never over http when the home address is https.
#include <string>
#include <vector>

#include "base/text_types.h"
#include "platform/parsed_url.h"

namespace velmorin {

class CookieScope {
 public:
  // homeUrl: the service's base address (its host and scheme count, its port does not).
  // domains: names such as "weibo.com/" or "sinaimg.cn"; a port or path after the name, a
  // scheme before it and leading dots are ignored; unusable entries are left out.
  CookieScope(const Text& homeUrl, const std::vector<Text>& domains);

  // True when a request to url may carry the text and its answer change it: no user
  // information, the host is the home host or within one of the domains, and https when
  // the home address is https. The engines judge the ParsedUrl they send to.
  bool covers(const ParsedUrl& url) const;
  // The same for an address given as text (a missing scheme means http://); false for
  // anything that does not parse as an http or https address.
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
