#include "cookies/cookie_scope.h"

#include <arpa/inet.h>

#include <optional>

#include "base/ascii_case.h"

namespace velmorin {
namespace {

std::string normalHost(std::string host) {
  host = asciiLowered(host);
  if (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

// An address as text: as it is, or as http when it names no scheme.
std::optional<ParsedUrl> parseText(const Text& text) {
  if (auto parsed = parseUrl(text.bytes())) return parsed;
  return text.bytes().find("://") == std::string::npos ? parseUrl("http://" + text.bytes())
                                                       : std::nullopt;
}

bool isIpAddress(const std::string& host) {
  in_addr v4{};
  return host.find(':') != std::string::npos || inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

}  // namespace

bool hostWithinDomain(const std::string& rawHost, const std::string& rawDomain) {
  const std::string host = normalHost(rawHost), domain = normalHost(rawDomain);
  if (host.empty() || domain.empty()) return false;
  if (host == domain) return true;
  if (isIpAddress(host) || isIpAddress(domain) || host.size() <= domain.size()) return false;
  return host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

CookieScope::CookieScope(const Text& homeUrl, const std::vector<Text>& domains) {
  if (const auto home = parseText(homeUrl)) {
    homeHost_ = normalHost(home->host);
    homeSecure_ = home->secure;
  }
  for (const Text& domain : domains) {
    const std::size_t from = domain.bytes().find_first_not_of(". ");
    const Text bare = from == std::string::npos ? Text()
                                                : Text::fromBytes(domain.bytes().substr(from));
    if (const auto parsed = parseText(bare)) domains_.push_back(normalHost(parsed->host));
  }
}

bool CookieScope::covers(const ParsedUrl& url) const {
  if (url.userInfo || (homeSecure_ && !url.secure)) return false;
  const std::string host = normalHost(url.host);
  if (host.empty()) return false;
  if (!homeHost_.empty() && host == homeHost_) return true;
  for (const std::string& domain : domains_)
    if (hostWithinDomain(host, domain)) return true;
  return false;
}

bool CookieScope::covers(const Text& url) const {
  const auto parsed = parseText(url);
  return parsed && covers(*parsed);
}

}  // namespace velmorin
