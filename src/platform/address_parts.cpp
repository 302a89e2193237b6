/*
 * Splits addresses with libcurl's URL handle and decodes percent escapes with libcurl. Each string
 * libcurl hands out is copied, then freed through CurlText.
 */
#include "platform/address_parts.h"

#include <algorithm>
#include <cctype>

#include "platform/curl_handles.h"

namespace velmorin {
namespace {

// The part, or "" when the address has none.
std::string part(CURLU* url, CURLUPart which) {
  char* value = nullptr;
  // A failed lookup or a null value reads as an absent part, giving "".
  if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) return {};
  const CurlText owned(value);
  return owned.get();
}

std::string lowered(std::string s) {
  // Going through unsigned char means a byte above 0x7F never reaches tolower as a negative value.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::optional<AddressParts> splitAddress(const std::string& address) {
  const UrlHandle url(curl_url());
  // CURLU_NON_SUPPORT_SCHEME lets schemes that libcurl cannot fetch still parse, and
  // CURLU_DEFAULT_SCHEME supplies a scheme when the text has none.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(),
                           CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  AddressParts parts;
  parts.scheme = lowered(part(url.get(), CURLUPART_SCHEME));
  parts.host = lowered(part(url.get(), CURLUPART_HOST));
  parts.port = part(url.get(), CURLUPART_PORT);
  parts.path = part(url.get(), CURLUPART_PATH);
  parts.query = part(url.get(), CURLUPART_QUERY);
  parts.fragment = part(url.get(), CURLUPART_FRAGMENT);
  if (parts.host.empty()) return std::nullopt;
  if (parts.path.empty()) parts.path.push_back('/');
  return parts;
}

std::string percentDecoded(std::string_view text) {
  int length = 0;
  // libcurl ignores the handle argument of curl_easy_unescape since 7.82.
  char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
  // When libcurl cannot decode, the text comes back unchanged.
  if (decoded == nullptr) return std::string(text);
  const CurlText owned(decoded);
  // The result is bounded by length rather than by the first zero, so "%00" stays in as a zero
  // byte.
  return std::string(decoded, static_cast<std::size_t>(length));
}

}  // namespace velmorin
