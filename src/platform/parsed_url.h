#pragma once
// The one reading of a web address: libcurl's. The cookie scope judges, and both session
// layers send to, the same ParsedUrl, so a login goes only where the scope looked.
#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

struct ParsedUrl {
  bool secure = false;  // https; otherwise http
  std::string host{};   // as written (letter case kept); "[::1]" for an IPv6 address
  int port = 0;         // the explicit port, or the scheme's default
  std::string path{};   // from the "/" after the authority on ("/" when there is none)
  std::optional<std::string> query{}, fragment{};  // after "?" and "#", when present
  bool userInfo = false;                           // a user name or password stands before the host
};

// An absolute http or https address with a host, as libcurl reads it (paths as they are,
// blanks allowed); nothing for any other text.
std::optional<ParsedUrl> parseUrl(const std::string& url);

// The address a request for `path` on host and port goes to: "scheme://host:port" and the
// path (a "/" put in front when it lacks one), byte for byte as the transfer asks it.
std::string requestAddress(bool secure, const std::string& host, int port, const std::string& path);

// requestAddress read back: nothing unless libcurl reads it as exactly this scheme, host
// (letter case aside) and port without user information. What the session layers send and
// what the cookie scope judges of a request.
std::optional<ParsedUrl> requestUrl(bool secure, const std::string& host, int port,
                                    const std::string& path);

// A link as people paste it (perhaps without a scheme), split by the same parser: for reading
// which user a link names, never for deciding where a request goes.
struct AddressParts {
  std::string scheme;    // lower case; "https" when the text had none
  std::string host;      // lower case, as written otherwise (no decoding)
  std::string port;      // "" when the text names none
  std::string path;      // as written, still percent-encoded; "/" at least
  std::string query;     // without "?", still percent-encoded; "" when none
  std::string fragment;  // without "#"; "" when none
};

// The parts of `address`; a missing scheme is taken as https. Nothing when libcurl does not
// take the text for an address (blanks, control bytes, no host).
std::optional<AddressParts> splitAddress(const std::string& address);

// `text` with every %XX replaced by its byte ("+" stays as it is).
std::string percentDecoded(std::string_view text);
// `text` with every byte but ASCII letters, digits and "-._~" as %XX: a query value.
std::string percentEncoded(std::string_view text);

}  // namespace velmorin
