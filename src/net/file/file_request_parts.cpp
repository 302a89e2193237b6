// The pieces of a file request: where it goes, which agent it names, the header text it
// sends and the cookies its answer sets.
#include "net/file/request_file.h"

#include "cookies/set_cookie_pair.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

const Text kDefaultAgent = Text("Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");

// The URL in lower case with its scheme, ending in "/", and the scheme marker in it.
Text authorityOf(const Text& url) {
  Text t = toLower(url);
  if (textRight(t, 1) != "/") t += "/";
  Text marker = Text("https://");
  if (textLeft(t, 8) != marker) {
    marker = "http://";
    if (findText(t, marker) == -1) t = marker + t;
  }
  return textBetween(t, marker, Text("/"));
}

}  // namespace

bool isFetchableAddress(const Text& url) {
  for (unsigned char c : url.bytes())
    if (c <= 0x20 || c == 0x7F) return false;
  // Only a leading scheme name ([a-z][a-z0-9+.-]*, then ":") names a scheme. An address cut
  // from a listing whose keys came in other letter cases begins with key text and holds its
  // "http://" further on; the host, port and path rules read it from there.
  const std::string lower = toLower(url).bytes();
  size_t i = 0;
  while (i < lower.size() && ((lower[i] >= 'a' && lower[i] <= 'z') ||
                              (i > 0 && ((lower[i] >= '0' && lower[i] <= '9') || lower[i] == '+' ||
                                         lower[i] == '-' || lower[i] == '.'))))
    ++i;
  if (i == 0 || i >= lower.size() || lower[i] != ':') return true;
  if (lower.compare(i, 3, "://") == 0) {
    const std::string scheme = lower.substr(0, i);
    return scheme == "http" || scheme == "https";
  }
  // "host:8080/..." and "host:/..." (an empty port) are addresses; "javascript:..." is not.
  const char next = i + 1 < lower.size() ? lower[i + 1] : '\0';
  return (next >= '0' && next <= '9') || next == '/';
}

Text urlHost(const Text& url) {
  const Text authority = authorityOf(url);
  const int colon = findText(authority, Text(":"));
  return colon == -1 ? authority : textLeft(authority, colon - 1);
}

int urlPort(const Text& url) {
  const Text authority = authorityOf(url);
  const int colon = findTextReverse(authority, Text(":"));
  const Text port = colon == -1 ? Text() : textMid(authority, colon + 1, textLength(authority));
  // An empty port ("host:/x.jpg") is the scheme's default, as in every URL reader.
  if (!port.empty()) return textToInt(port);
  return textLeft(toLower(url), 5) == "https" ? 443 : 80;
}

Text urlPath(const Text& url) {
  // The host is looked for behind the scheme marker that urlHost read it from, so that a
  // host such as "h" or "tp" is not found inside "http://" itself or in text before it.
  const Text lower = toLower(url);
  const int http = findText(lower, Text("http://"));
  const int from = textLeft(lower, 8) == Text("https://") ? 9 : http != -1 ? http + 7 : 1;
  int at = findText(url, urlHost(url), from, true);
  if (at == -1) at = 1;
  const int slash = findText(url, Text("/"), at);
  return slash == -1 ? Text("/") : textMid(url, slash, textLength(url));
}

bool isSecureAddress(const Text& url) { return toLower(textLeft(url, 8)) == "https://"; }

std::optional<ParsedUrl> fileRequestUrl(const Text& url) {
  return requestUrl(isSecureAddress(url), urlHost(url).bytes(), urlPort(url), urlPath(url).bytes());
}

Text userAgentFromHeaders(const Text& headers) {
  const int colon = findText(headers, Text(":"));
  if (colon == -1) return Text();
  return trimText(textMid(headers, colon + 1, textLength(headers)));
}

Text fileUserAgent(const Text& headers) {
  if (findText(headers, Text("User-Agent:"), 1, true) == -1) return kDefaultAgent;
  const Text agent = trimText(textBetween(headers + "\r\n", Text("User-Agent:"), Text("\r\n")));
  return agent.empty() ? userAgentFromHeaders(headers) : agent;
}

Text composeFileHeaders(const Text& headers, const Text& url, const Text& cookieText) {
  Text h = headers;
  if (h.empty()) {
    h = "Accept: */*";
  } else if (findText(h, Text("Accept:")) == -1) {
    h += "\r\nAccept: */*";
  }
  if (findText(h, Text("Referer:")) == -1) h += "\r\nReferer: " + url;
  if (findText(h, Text("Accept-Language:")) == -1) h += "\r\nAccept-Language: zh-cn";
  if (findText(h, Text("Content-Type:")) == -1)
    h += "\r\nContent-Type: application/x-www-form-urlencoded";
  if (!cookieText.empty()) {
    h += findText(cookieText, Text("Cookie:")) != -1 ? "\r\n" + cookieText
                                                     : "\r\nCookie: " + cookieText;
  }
  return h;
}

Text responseCookiesFromHeaders(const Text& responseHeaders) {
  Text cookies;
  const TextArray lines = splitText(responseHeaders, Text("\r\n"));
  for (const Text& line : lines.members()) {
    if (findText(line, Text("Set-Cookie")) == -1) continue;
    if (const auto pair = setCookiePair(line)) cookies += *pair + "; ";
  }
  return textLeft(cookies, textLength(cookies) - 2);
}

}  // namespace velmorin
