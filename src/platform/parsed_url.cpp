/*
 * Wraps libcurl's URL API for the request layers. parseUrl accepts only absolute http or https
 * URLs with a non-empty host. requestAddress builds a URL from its parts, and requestUrl accepts
 * it only when it parses back to the same scheme, port and host with no user info. splitAddress
 * gives lower-cased parts for comparing addresses. The percent helpers go through libcurl's escape
 * functions.
 */
#include "platform/parsed_url.h"

#include <cstdlib>

#include "base/ascii_case.h"
#include "platform/curl_handles.h"

namespace velmorin {

std::optional<ParsedUrl> parseUrl(const std::string& url) {
  if (url.empty()) return std::nullopt;
  UrlHandle u(curl_url());
  // The path is kept as written, blanks are allowed, and any scheme is let through, so the
  // http/https check below decides.
  if (!u ||
      curl_url_set(u.get(), CURLUPART_URL, url.c_str(),
                   CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    curl_url_get(u.get(), which, &value, flags);
    return CurlText(value);
  };
  const CurlText scheme = part(CURLUPART_SCHEME), host = part(CURLUPART_HOST),
                 port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT), path = part(CURLUPART_PATH);
  if (!scheme || !host || !port || !path || host.get()[0] == '\0') return std::nullopt;
  const std::string lowerScheme = asciiLowered(scheme.get());
  if (lowerScheme != "http" && lowerScheme != "https") return std::nullopt;
  ParsedUrl parsed{.secure = lowerScheme == "https",
                   .host = host.get(),
                   .port = std::atoi(port.get()),
                   .path = path.get()};
  if (const CurlText query = part(CURLUPART_QUERY)) parsed.query = query.get();
  if (const CurlText fragment = part(CURLUPART_FRAGMENT)) parsed.fragment = fragment.get();
  // Either a user or a password part alone marks the URL as carrying user info.
  parsed.userInfo = static_cast<bool>(part(CURLUPART_USER)) ||
                    static_cast<bool>(part(CURLUPART_PASSWORD));
  return parsed;
}

std::string requestAddress(bool secure, const std::string& host, int port,
                           const std::string& path) {
  return (secure ? "https://" : "http://") + host + ":" + std::to_string(port) +
         (path.starts_with("/") ? "" : "/") + path;
}

std::optional<ParsedUrl> requestUrl(bool secure, const std::string& host, int port,
                                    const std::string& path) {
  auto parsed = parseUrl(requestAddress(secure, host, port, path));
  // A host that holds "@", "?", "#", "/" or an escape is read as another host, or with a
  // user name the request would send as credentials.
  if (!parsed || parsed->secure != secure || parsed->port != port || parsed->userInfo ||
      asciiLowered(parsed->host) != asciiLowered(host))
    return std::nullopt;
  return parsed;
}

namespace {

// The part, or "" when the address has none.
std::string partOrEmpty(CURLU* url, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) return {};
  const CurlText owned(value);
  return owned.get();
}
}  // namespace

std::optional<AddressParts> splitAddress(const std::string& address) {
  const UrlHandle url(curl_url());
  // An address without a scheme gets libcurl's default scheme instead of failing.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(),
                           CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  AddressParts parts;
  // The scheme and host are lower-cased so two addresses compare regardless of letter case.
  parts.scheme = asciiLowered(partOrEmpty(url.get(), CURLUPART_SCHEME));
  parts.host = asciiLowered(partOrEmpty(url.get(), CURLUPART_HOST));
  parts.port = partOrEmpty(url.get(), CURLUPART_PORT);
  parts.path = partOrEmpty(url.get(), CURLUPART_PATH);
  parts.query = partOrEmpty(url.get(), CURLUPART_QUERY);
  parts.fragment = partOrEmpty(url.get(), CURLUPART_FRAGMENT);
  if (parts.host.empty()) return std::nullopt;
  // An empty path becomes "/", so "a.com" and "a.com/" split alike.
  if (parts.path.empty()) parts.path.push_back('/');
  return parts;
}

std::string percentDecoded(std::string_view text) {
  int length = 0;
  // libcurl ignores the handle argument of curl_easy_unescape since 7.82.
  char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
  // If decoding fails, the input comes back unchanged.
  if (decoded == nullptr) return std::string(text);
  const CurlText owned(decoded);
  // The reported length is used because the decoded bytes may hold a zero byte, as "%00" does.
  return std::string(decoded, static_cast<std::size_t>(length));
}

std::string percentEncoded(std::string_view text) {
  char* encoded = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  // If escaping fails, the result is empty, unlike decoding, which returns its input.
  if (encoded == nullptr) return std::string();
  const CurlText owned(encoded);
  return std::string(encoded);
}

}  // namespace velmorin
