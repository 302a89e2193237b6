// Both engines with a guarded session cookie: the Cookie line goes only to the hosts the
// guard covers, and only answers from those hosts (after redirects) change the text.
#include <gtest/gtest.h>

#include <vector>

#include "fake_http_session.h"
#include "fake_internet_session.h"
#include "net/file/request_file.h"
#include "net/page/request_page.h"

namespace velmorin {
namespace {

using testing::FakeHttpSession;
using testing::FakeInternetSession;

const Text kLogin = "SUB=login; SUBP=p";
const Text kHostileAnswer =
    "HTTP/1.1 200 OK\r\nSet-Cookie: SUB=deleted; path=/\r\nSet-Cookie: ATTACKER=1\r\n\r\n";

std::shared_ptr<const CookieGuard> albumGuard() {
  return std::make_shared<const CookieGuard>(
      CookieGuard{CookieScope("http://127.0.0.1:8000/", {"img.test", "127.0.0.1/"})});
}

struct ScopeCase {
  const char* what;
  Text url;       // the address asked for
  Text finalUrl;  // where the answer came from after redirects ("" = the layer cannot tell)
  bool sent;      // the login goes with the request
  bool merged;    // the answer changes the login
};

const ScopeCase kCases[] = {
    {"the album host", "http://127.0.0.1:8000/large/1.jpg", "", true, true},
    {"the album host on another port", "http://127.0.0.1:9/large/1.jpg", "", true, true},
    {"an image domain", "http://wx1.img.test/large/1.jpg", "", true, true},
    {"a foreign host", "http://localhost:8000/large/1.jpg", "", false, false},
    {"a look-alike host", "http://img.test.evil/1.jpg", "", false, false},
    {"redirected to a foreign host", "http://127.0.0.1:8000/large/1.jpg",
     "http://localhost:8000/x.jpg", true, false},
    {"redirected from a foreign host to the album", "http://localhost:8000/large/1.jpg",
     "http://127.0.0.1:8000/large/1.jpg", false, true},
};

TEST(SessionCookieScope, PageEngine) {
  for (const ScopeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeHttpSession layer;
    layer.responseHeaderBlock = kHostileAnswer;
    layer.finalUrl = c.finalUrl;
    SharedCookieText session;
    session.replace(kLogin);
    Text responseCookies;
    requestPage({.url = c.url,
                 .cookies = CookieRef(session, albumGuard()),
                 .responseCookies = &responseCookies},
                layer);
    EXPECT_EQ(layer.headerBlock.find("Cookie: ") != Text::npos, c.sent) << layer.headerBlock;
    EXPECT_EQ(session.read(), c.merged ? "ATTACKER=1; SUBP=p" : kLogin);
    // A merge leaves the pairs without spaces, as it does for any supplied text.
    EXPECT_EQ(responseCookies, c.merged ? "SUB=deleted;ATTACKER=1" : "SUB=deleted; ATTACKER=1");
  }
}

TEST(SessionCookieScope, FileEngine) {
  for (const ScopeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeInternetSession layer;
    layer.rawHeaders = kHostileAnswer;
    layer.result.effectiveUrl = c.finalUrl;
    SharedCookieText session;
    session.replace(kLogin);
    Text responseCookies;
    requestFile({.url = c.url,
                 .cookies = CookieRef(session, albumGuard()),
                 .responseCookies = &responseCookies},
                layer);
    EXPECT_EQ(layer.call.headers.find("Cookie:") != std::string::npos, c.sent)
        << layer.call.headers;
    // Supplied, so the per-user store stays out of the exchange either way.
    EXPECT_NE(layer.call.flags & kInternetFlagNoCookies, 0u);
    EXPECT_EQ(session.read(), c.merged ? "ATTACKER=1; SUBP=p" : kLogin);
    EXPECT_EQ(responseCookies, c.merged ? "ATTACKER=1; SUBP=p" : "SUB=deleted; ATTACKER=1");
  }
}

}  // namespace
}  // namespace velmorin
