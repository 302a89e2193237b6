#pragma once
// The file engine: one HTTP(S) exchange per call through the internet session layer,
// returning the response body as bytes.
#include <optional>

#include "base/text_types.h"
#include "cookies/shared_cookie_text.h"
#include "platform/internet_session.h"
#include "platform/parsed_url.h"
#include "platform/transfer_core.h"

namespace velmorin {

// The parameters of requestFile, in their order; pointers are the caller's variables
// (null = not wanted). Only `url` is required.
struct FileRequest {
  Text url{};           // a missing scheme means http://
  int method = 0;       // 0 GET, 1 POST, 2 HEAD; anything else is GET
  Text body{};          // sent for POST and HEAD when bodyBytes is empty
  CookieRef cookies{};  // absent: the per-user cookie store is used instead
  // out: the cookies the answer set; the merged text when cookies is present and accepts
  // an answer from where this one came (after redirects)
  Text* responseCookies = nullptr;
  Text* headers = nullptr;          // in/out: extra lines; afterwards the text sent
  Text* responseHeaders = nullptr;  // out: the raw response header block
  bool noRedirect = false;
  Bytes* bodyBytes = nullptr;  // in/out: body bytes for POST and HEAD
  Text proxy{};                // empty = direct
  // out: how the exchange ended, for the photo saver's judgement of whether the answer is
  // the photo (not part of the request; the engine itself never looks at it). A call that
  // ends before its send leaves the stage notSent and says why in cause.
  TransferOutcome* transfer = nullptr;
  // The body goes here as it arrives (restarted on each try) and requestFile returns
  // nothing; null = the body is returned.
  BodySink* sink = nullptr;
};

// Fetches one resource and returns its body; empty on failure. Any HTTP status counts as
// an answer: an error page comes back as a body.
Bytes requestFile(const FileRequest& request);
// The same over a given session layer.
Bytes requestFile(const FileRequest& request, InternetSession& layer);

// Whether the engine fetches url at all: it holds no control byte or space (nothing a page
// supplies can add a header line) and names no scheme but http or https.
bool isFetchableAddress(const Text& url);

// The host (lower case), port and path a URL is fetched from.
Text urlHost(const Text& url);
int urlPort(const Text& url);
Text urlPath(const Text& url);
// Whether url is fetched over https: it begins with "https://" (in any letter case).
bool isSecureAddress(const Text& url);
// Where requestFile sends its request for url: the scheme of isSecureAddress, urlHost,
// urlPort and urlPath, read back as one address. The cookie scope judges this, never the
// text; nothing when the parts do not read back as that host and port (the session layer
// then sends nothing either).
std::optional<ParsedUrl> fileRequestUrl(const Text& url);

// The text after the first ":" of a header text, trimmed: the user agent of a header text
// that holds just its User-Agent line.
Text userAgentFromHeaders(const Text& headers);

// The building blocks of a request, exposed for tests.
Text fileUserAgent(const Text& headers);
Text composeFileHeaders(const Text& headers, const Text& url, const Text& cookieText);
Text responseCookiesFromHeaders(const Text& responseHeaders);

}  // namespace velmorin
