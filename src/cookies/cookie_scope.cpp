#include "cookies/cookie_scope.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>
#include <optional>

#include "base/ascii_case.h"

namespace velmorin {
namespace {

struct UrlParts {
  std::string scheme, host;
  bool userInfo = false;
};

std::string normalHost(std::string host) {
  host = asciiLowered(host);
  if (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

std::string part(CURLU* url, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

// Scheme, host and whether user information is present, as libcurl reads the address. An
// address without a scheme is read as http, the way the file engine fetches it.
std::optional<UrlParts> parseUrl(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK &&
      curl_url_set(url.get(), CURLUPART_URL, ("http://" + text).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  UrlParts parts{
      normalHost(part(url.get(), CURLUPART_SCHEME)), normalHost(part(url.get(), CURLUPART_HOST)),
      !part(url.get(), CURLUPART_USER).empty() || !part(url.get(), CURLUPART_PASSWORD).empty()};
  if (parts.host.empty()) return std::nullopt;
  return parts;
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
  if (const auto home = parseUrl(homeUrl)) {
    homeHost_ = home->host;
    homeSecure_ = home->scheme == "https";
  }
  for (Text domain : domains) {
    domain.erase(0, domain.find_first_not_of(". "));
    if (const auto parsed = parseUrl(domain)) domains_.push_back(parsed->host);
  }
}

bool CookieScope::covers(const Text& url) const {
  const auto parts = parseUrl(url);
  if (!parts || parts->userInfo) return false;
  if (parts->scheme != "https" && (parts->scheme != "http" || homeSecure_)) return false;
  if (!homeHost_.empty() && parts->host == homeHost_) return true;
  for (const std::string& domain : domains_)
    if (hostWithinDomain(parts->host, domain)) return true;
  return false;
}

}  // namespace velmorin
