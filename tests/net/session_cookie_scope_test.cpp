// Both engines with a guarded session cookie: the Cookie line goes only to the hosts the
// guard covers, and only answers from those hosts (after redirects) change the text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_http_session.h"
#include "fake_internet_session.h"
#include "net/file/request_file.h"
#include "net/page/request_page.h"
#include "support/scope_rows.h"

namespace velmorin {
namespace {

using testing::FakeHttpSession;
using testing::FakeInternetSession;

const Text kLogin = Text("SUB=login; SUBP=p");
const Text kHostileAnswer = Text(
    "HTTP/1.1 200 OK\r\nSet-Cookie: SUB=deleted; path=/\r\nSet-Cookie: ATTACKER=1\r\n\r\n");

std::shared_ptr<const CookieGuard> albumGuard() {
  return std::make_shared<const CookieGuard>(CookieGuard{
      CookieScope(Text("http://127.0.0.1:8000/"), {Text("img.test"), Text("127.0.0.1/")})});
}

struct ScopeCase {
  const char* what;
  Text url;       // the address asked for
  Text finalUrl;  // where the answer came from after redirects ("" = the layer cannot tell)
  bool sent;      // the login goes with the request
  bool merged;    // the answer changes the login
};

const ScopeCase kCases[] = {
    {"the album host", Text("http://127.0.0.1:8000/large/1.jpg"), Text(""), true, true},
    {"the album host on another port", Text("http://127.0.0.1:9/large/1.jpg"), Text(""), true,
     true},
    {"an image domain", Text("http://wx1.img.test/large/1.jpg"), Text(""), true, true},
    {"a foreign host", Text("http://localhost:8000/large/1.jpg"), Text(""), false, false},
    {"a look-alike host", Text("http://img.test.evil/1.jpg"), Text(""), false, false},
    {"redirected to a foreign host", Text("http://127.0.0.1:8000/large/1.jpg"),
     Text("http://localhost:8000/x.jpg"), true, false},
    {"redirected from a foreign host to the album", Text("http://localhost:8000/large/1.jpg"),
     Text("http://127.0.0.1:8000/large/1.jpg"), false, true},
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
    EXPECT_EQ(layer.headerBlock.bytes().find("Cookie: ") != std::string::npos, c.sent)
        << layer.headerBlock;
    EXPECT_EQ(session.read(), c.merged ? Text("ATTACKER=1; SUBP=p") : kLogin);
    // A merge leaves the pairs without spaces, as it does for any supplied text.
    EXPECT_EQ(responseCookies,
              c.merged ? Text("SUB=deleted;ATTACKER=1") : Text("SUB=deleted; ATTACKER=1"));
  }
}

TEST(SessionCookieScope, FileEngine) {
  for (const ScopeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeInternetSession layer;
    layer.rawHeaders = kHostileAnswer.bytes();
    layer.result.effectiveUrl = c.finalUrl.bytes();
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
    EXPECT_EQ(session.read(), c.merged ? Text("ATTACKER=1; SUBP=p") : kLogin);
    EXPECT_EQ(responseCookies,
              c.merged ? Text("ATTACKER=1; SUBP=p") : Text("SUB=deleted; ATTACKER=1"));
  }
}

// Where a session layer's request for these parts goes: the address it asks, as libcurl
// reads it (nothing when libcurl takes it for no address at all).
std::optional<ParsedUrl> destination(bool secure, const std::string& host, int port,
                                     const std::string& path) {
  return parseUrl(requestAddress(secure, host, port, path));
}

std::vector<std::string> everyAddress() {
  std::vector<std::string> out = {
      testing::kQueryHostAddress,
      testing::kOneSlashHttpsAddress,
      "http://127.0.0.1:8000/p?u=http://localhost:8001/large/1.jpg",
      // The one-slash scheme with the image host again behind "http://": libcurl reads an
      // https address of an image domain, the file engine's rules plain http to that host.
      "https:/wx1.sinaimg.cn/p?u=http://wx1.sinaimg.cn/large/a.jpg",
      "https:/127.0.0.1:8000/p?u=http://127.0.0.1:8001/large/1.jpg",
      "https:/photo.weibo.com/p?u=http://photo.weibo.com/x.jpg",
  };
  for (const testing::ScopeTable* table : testing::everyScopeTable())
    for (const testing::ScopeRow& row : table->rows) out.push_back(row.url);
  return out;
}

// The property both engines keep: the login goes out, and an answer changes it, only when
// the scope admits the scheme and host the request actually goes to, for every address of
// every scope table under every scope.
TEST(SessionCookieScope, TheLoginGoesOnlyWhereTheScopeAdmitsTheRequest) {
  int fileSent = 0, fileWithheld = 0, pageSent = 0, pageWithheld = 0;
  for (const testing::ScopeTable* table : testing::everyScopeTable()) {
    std::vector<Text> domains;
    for (const char* domain : table->domains) domains.push_back(Text::fromBytes(domain));
    const CookieScope scope(Text::fromBytes(table->home), domains);
    const auto guard = std::make_shared<const CookieGuard>(CookieGuard{scope});
    auto admitted = [&](const std::optional<ParsedUrl>& to) { return to && scope.covers(*to); };
    for (const std::string& url : everyAddress()) {
      SCOPED_TRACE(std::string(table->what) + ": " + url);
      {
        FakeInternetSession layer;
        layer.rawHeaders = kHostileAnswer.bytes();
        SharedCookieText session;
        session.replace(kLogin);
        requestFile({.url = Text::fromBytes(url), .cookies = CookieRef(session, guard)}, layer);
        if (layer.call.sendCalled) {
          const auto to = destination((layer.call.flags & kInternetFlagSecure) != 0,
                                      layer.call.host, layer.call.port, layer.call.path);
          const bool sent = layer.call.headers.find("Cookie:") != std::string::npos;
          EXPECT_TRUE(!sent || admitted(to)) << layer.call.host << layer.call.path;
          EXPECT_TRUE(session.read() == kLogin || admitted(to)) << layer.call.host;
          ++(sent ? fileSent : fileWithheld);
        }
      }
      {
        FakeHttpSession layer;
        layer.responseHeaderBlock = kHostileAnswer;
        SharedCookieText session;
        session.replace(kLogin);
        requestPage({.url = Text::fromBytes(url), .cookies = CookieRef(session, guard)}, layer);
        if (!layer.host.empty()) {
          const auto to = destination(layer.secure, layer.host.bytes(), layer.port,
                                      layer.objectName.bytes());
          const bool sent = layer.headerBlock.bytes().find("Cookie: ") != std::string::npos;
          EXPECT_TRUE(!sent || admitted(to)) << layer.host << layer.objectName;
          EXPECT_TRUE(session.read() == kLogin || admitted(to)) << layer.host;
          ++(sent ? pageSent : pageWithheld);
        }
      }
    }
  }
  // Both outcomes happened many times over: the property was put to the test.
  EXPECT_GT(fileSent, 20);
  EXPECT_GT(fileWithheld, 20);
  EXPECT_GT(pageSent, 20);
  EXPECT_GT(pageWithheld, 20);
}

// The two addresses that once carried the login elsewhere: the file engine asks the host
// its rules read, over the scheme they read, and sends no Cookie line there.
TEST(SessionCookieScope, TheFileEngineJudgesTheHostAndSchemeItAsks) {
  const struct {
    const char* url;
    const char* home;
    std::string host;
    int port;
    std::string path;
  } cases[] = {
      {testing::kQueryHostAddress, "http://127.0.0.1:8000/", "localhost", 8001, "/large/1.jpg"},
      {testing::kOneSlashHttpsAddress, "https://photo.weibo.com/", "https", 443,
       "/wx1.sinaimg.cn/large/a.jpg"},
      // The port follows the five-letter "https" test, the scheme the eight-letter one.
      {"https:/wx1.sinaimg.cn/p?u=http://wx1.sinaimg.cn/large/a.jpg", "https://photo.weibo.com/",
       "wx1.sinaimg.cn", 443, "/large/a.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto guard = std::make_shared<const CookieGuard>(CookieGuard{
        CookieScope(Text::fromBytes(c.home), {Text("sinaimg.cn"), Text("127.0.0.1/")})});
    FakeInternetSession layer;
    SharedCookieText session;
    session.replace(kLogin);
    requestFile({.url = Text::fromBytes(c.url), .cookies = CookieRef(session, guard)}, layer);
    EXPECT_EQ(layer.call.host, c.host);
    EXPECT_EQ(layer.call.port, c.port);
    EXPECT_EQ(layer.call.path, c.path);
    EXPECT_EQ(layer.call.flags & kInternetFlagSecure, 0u);  // plain http, as the rules read it
    EXPECT_EQ(layer.call.headers.find("Cookie:"), std::string::npos) << layer.call.headers;
    const auto asked = fileRequestUrl(Text::fromBytes(c.url));
    ASSERT_TRUE(asked.has_value());
    EXPECT_FALSE(asked->secure);
    EXPECT_EQ(asked->host, c.host);
  }
}

// A request whose parts libcurl would read as another host (or with a user name) has no
// address: no login goes with it, and the real layer sends nothing.
TEST(SessionCookieScope, PartsThatReadAsAnotherHostAreNoAddress) {
  const char* const urls[] = {
      "http://evil.example\\@sinaimg.cn/a.jpg",
      "http://sinaimg.cn@evil.example/a.jpg",
      "http://wx1.sinaimg.cn?x=1",
      "http://wx1.sina%69mg.cn/a.jpg",
  };
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(fileRequestUrl(Text::fromBytes(url)).has_value());
    Text cookies = kLogin;
    TransferOutcome transfer;
    EXPECT_TRUE(
        requestFile({.url = Text::fromBytes(url), .cookies = cookies, .transfer = &transfer})
            .empty());
    EXPECT_FALSE(transfer.ok);
    EXPECT_NE(transfer.cause.find("does not read back"), std::string::npos) << transfer.cause;
  }
}

}  // namespace
}  // namespace velmorin
