// The file engine over libcurl against the album replica: what goes out on the wire, what
// comes back, and how the per-user cookie store takes part.
#include <gtest/gtest.h>

#include "cookies/stored_cookies.h"
#include "net/file/request_file.h"
#include "platform/cookie_store.h"
#include "support/cookie_home.h"
#include "support/replica.h"

namespace velmorin {
namespace {

using testing::CookieHome;
using testing::RecordedRequest;
using testing::Replica;

// The User-Agent the file engine sends when the caller's header text names none; the first test
// checks the received line against it.
const Text kAgent = Text("Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");

// Turns an engine's Bytes into a std::string so they compare directly with the replica's strings
// and echo bodies.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

class FileRequestOverReplica : public ::testing::Test {
 protected:
  // Members are built in declaration order and torn down in reverse, so the cookie home outlives
  // the replica that is served while it is set.
  CookieHome home;  // before the replica: every test starts with an empty store
  Replica replica;

  // The base URL already ends with a slash, so the path's own leading slash is dropped:
  // "/large/1.jpg" becomes base + "large/1.jpg".
  Text url(const std::string& path) const {
    return Text::fromBytes(replica.baseUrl() + path.substr(1));
  }
  // The address without a scheme; it serves both as a scheme-less URL and, with "/" added, as the
  // key for readStoredCookies.
  Text hostPort() const { return Text::fromBytes("127.0.0.1:" + std::to_string(replica.port())); }
  // Expects exactly one recorded request; on none it returns an empty RecordedRequest so the
  // header checks fail instead of reading past the end.
  RecordedRequest only() const {
    const auto all = replica.requests();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? RecordedRequest() : all.back();
  }
};

TEST_F(FileRequestOverReplica, TheSystemsOwnCallsSendExactlyTheDefaultHeaderText) {
  const Text image = url("/large/1.jpg");
  // The header text the engine writes back when the caller passed none: the Referer is the
  // request's own URL, and there is no CRLF after the last line.
  const Text defaults = "Accept: */*\r\nReferer: " + image +
                        "\r\nAccept-Language: zh-cn\r\n"
                        "Content-Type: application/x-www-form-urlencoded";
  // An empty Text stands for a request with no cookie text at all; the other case sends two pairs,
  // one of them holding an '='.
  for (const Text& cookie : {Text(), Text("SUB=abc; SUBP=x=y")}) {
    SCOPED_TRACE(cookie);
    replica.clearRequests();
    SharedCookieText shared;
    shared.replace(cookie);
    Text headers;
    TransferOutcome transfer;
    FileRequest request{.url = image, .headers = &headers, .transfer = &transfer};
    // The cookie field is set only in the non-empty case, so the first pass tests an absent cookie
    // text rather than an empty one.
    if (!cookie.empty()) request.cookies = shared;
    const Bytes body = requestFile(request);

    EXPECT_EQ(text(body), replica.largeImage(1));
    EXPECT_EQ(headers, cookie.empty() ? defaults : defaults + "\r\nCookie: " + cookie);
    EXPECT_TRUE(transfer.stage == TransferStage::answered && transfer.ok);
    EXPECT_EQ(transfer.status, 200);
    const RecordedRequest got = only();
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, "/large/1.jpg");
    EXPECT_EQ(got.header("Accept"), "*/*");
    EXPECT_EQ(got.header("Referer"), image.bytes());
    EXPECT_EQ(got.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(got.header("User-Agent"), kAgent.bytes());
    EXPECT_EQ(got.header("Cookie"), cookie.bytes());
    // header() gives "" both for an empty and for an absent line, so hasHeader is what shows no
    // Cookie line went out.
    EXPECT_EQ(got.hasHeader("Cookie"), !cookie.empty());
  }
}

TEST_F(FileRequestOverReplica, UserAgentLineIsSentAsWrittenAndNamesTheAgent) {
  for (const Text& line : {Text("User-Agent: Tool/1.0"), Text("user-agent: low/2")}) {
    SCOPED_TRACE(line);
    replica.clearRequests();
    Text headers = line;
    requestFile({.url = url("/test/echo"), .headers = &headers});
    const RecordedRequest got = only();
    // The value after ": ": for "User-Agent: Tool/1.0", find(':') is 10, so the substring from 12
    // is "Tool/1.0"; the lower-case name must work the same way.
    EXPECT_EQ(got.header("User-Agent"), line.bytes().substr(line.bytes().find(':') + 2));
    int agents = 0;
    // Counted without regard to case, so a default agent line added beside the caller's would show
    // up as two.
    for (const auto& [name, value] : got.headers)
      agents += strcasecmp(name.c_str(), "user-agent") == 0;
    EXPECT_EQ(agents, 1);
  }
}

TEST_F(FileRequestOverReplica, AddressesWithoutSchemeInCapitalsAndWithBarePort) {
  struct Case {
    Text url;
    // A scheme-less host:port, an upper-case HTTP scheme whose mixed-case path is kept, and a bare
    // port that asks for "/".
    std::string target;
  } cases[] = {
      {hostPort() + "/test/echo?q=1", "/test/echo?q=1"},
      {Text::fromBytes("HTTP://127.0.0.1:" + std::to_string(replica.port()) + "/Test/Echo"),
       "/Test/Echo"},
      {Text::fromBytes("http://127.0.0.1:" + std::to_string(replica.port())), "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    replica.clearRequests();
    TransferOutcome transfer;
    requestFile({.url = c.url, .transfer = &transfer});
    EXPECT_EQ(only().target, c.target);
    EXPECT_TRUE(transfer.ok);
  }
  // "https://" in capitals makes the request secure: a TLS hello to a plain server fails.
  replica.clearRequests();
  TransferOutcome transfer;
  const Bytes body = requestFile(
      {.url = Text::fromBytes("HTTPS://127.0.0.1:" + std::to_string(replica.port()) + "/test/echo"),
       .transfer = &transfer});
  EXPECT_TRUE(body.empty());
  // Status 0 with a cause shows the exchange failed before any answer, and the replica recorded no
  // request.
  EXPECT_EQ(transfer.status, 0);
  EXPECT_FALSE(transfer.ok);
  EXPECT_FALSE(transfer.cause.empty());
  EXPECT_TRUE(replica.requests().empty());
}

TEST_F(FileRequestOverReplica, PostAndHeadCarryTheBody) {
  Bytes bodyBytes;
  // Method 1 sends a POST; bodyBytes gets back the bytes that went out.
  const Bytes answer = requestFile(
      {.url = url("/test/echo"), .method = 1, .body = Text("a=1&b=2"), .bodyBytes = &bodyBytes});
  RecordedRequest got = only();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.body, "a=1&b=2");
  EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(text(bodyBytes), "a=1&b=2");
  EXPECT_NE(text(answer).find("method POST"), std::string::npos);

  // HEAD is tried with an empty and with a three-byte body; either way no body comes back and the
  // exchange is ok.
  for (const Text& body : {Text(), Text("h=1")}) {
    SCOPED_TRACE(body);
    replica.clearRequests();
    TransferOutcome transfer;
    const Bytes head = requestFile(
        {.url = url("/large/2.jpg"), .method = 2, .body = body, .transfer = &transfer});
    got = only();
    EXPECT_EQ(got.method, "HEAD");
    // The replica does not read a HEAD body; its length shows it was sent.
    EXPECT_EQ(got.header("Content-Length"), body.empty() ? "" : "3");
    EXPECT_EQ(text(head), "");
    EXPECT_TRUE(head.empty());
    EXPECT_EQ(transfer.status, 200);
    EXPECT_TRUE(transfer.ok);
  }
}

// With no cookie field, the answer's Set-Cookie pairs go to the per-user store, and the next call
// with no cookie field sends them from it.
TEST_F(FileRequestOverReplica, CookiesAbsentUseTheStoreAcrossCalls) {
  Text responseCookies;
  requestFile({.url = url("/test/setcookie?k=v&s=2"), .responseCookies = &responseCookies});
  // The answer's pairs come back joined by "; ", in the order they were set.
  EXPECT_EQ(responseCookies, Text("k=v; s=2"));
  EXPECT_EQ(readStoredCookies(hostPort() + "/"), Text("k=v; s=2"));

  replica.clearRequests();
  Text headers;
  requestFile({.url = url("/test/echo"), .headers = &headers});
  // libcurl orders the store's cookies newest first
  EXPECT_EQ(only().header("Cookie"), "s=2; k=v");
  EXPECT_EQ(headers.bytes().find("Cookie"), std::string::npos);  // the store's line is not ours
}

TEST_F(FileRequestOverReplica, APresentButEmptyCookieTextLeavesTheStoreOut) {
  // A stored pair for the replica's host; it must neither be sent nor be joined by the answer's
  // cookies.
  CookieStore::instance().add({.name = "stored", .value = "1", .domain = "127.0.0.1"});
  Text cookies, responseCookies;
  requestFile({.url = url("/test/setcookie?n=1&lower=m%3D2%3B%20path%3D%2F"),
               .cookies = cookies,
               .responseCookies = &responseCookies});
  EXPECT_FALSE(only().hasHeader("Cookie"));
  // The answer's pairs are merged into the caller's own text, the "path=/" attribute of m=2
  // dropped.
  EXPECT_EQ(cookies, Text("n=1; m=2"));
  EXPECT_EQ(responseCookies, Text("n=1; m=2"));
  EXPECT_EQ(readStoredCookies(hostPort() + "/"), "stored=1");

  replica.clearRequests();
  // The merged text is what the next call sends.
  requestFile({.url = url("/test/echo"), .cookies = cookies});
  EXPECT_EQ(only().header("Cookie"), "n=1; m=2");
}

// A header block over 5000 bytes comes back as 5000 spaces, and the answer's cookies are not
// taken.
TEST_F(FileRequestOverReplica, HeadersBeyond5000BytesGiveSpacesAndNoCookies) {
  Text cookies = Text("a=1"), responseCookies = Text("old"), responseHeaders;
  const Bytes body = requestFile({.url = url("/test/bigheaders"),
                                  .cookies = cookies,
                                  .responseCookies = &responseCookies,
                                  .responseHeaders = &responseHeaders});
  EXPECT_EQ(text(body), "big headers");
  EXPECT_EQ(responseHeaders, Text::fromBytes(std::string(5000, ' ')));
  // responseCookies held "old" and now holds the caller's text "a=1"; the caller's text itself is
  // unchanged.
  EXPECT_EQ(responseCookies, Text("a=1"));
  EXPECT_EQ(cookies, Text("a=1"));

  // A normal block comes back whole: status line first, each Set-Cookie line as received, blank
  // line at the end.
  requestFile({.url = url("/test/setcookie?x=1"), .responseHeaders = &responseHeaders});
  EXPECT_EQ(responseHeaders.bytes().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(responseHeaders.bytes().find("\r\nSet-Cookie: x=1; path=/\r\n"), std::string::npos);
  EXPECT_EQ(responseHeaders.bytes().substr(responseHeaders.size() - 4), "\r\n\r\n");
}

TEST_F(FileRequestOverReplica, ErrorPagesAreBodiesAndCutBodiesAreReported) {
  TransferOutcome transfer;
  // An error page is still a body, and ok stays true because the exchange itself completed.
  Bytes body = requestFile({.url = url("/test/status/404"), .transfer = &transfer});
  EXPECT_NE(text(body).find("404"), std::string::npos);
  EXPECT_EQ(transfer.status, 404);
  EXPECT_TRUE(transfer.ok);

  // The replica sends half of the announced length, 1000 of 2000 bytes: what arrived is kept and
  // ok is false.
  body = requestFile({.url = url("/test/short?bytes=2000"), .transfer = &transfer});
  EXPECT_EQ(body.size(), 1000u);
  EXPECT_EQ(transfer.status, 200);
  EXPECT_FALSE(transfer.ok);
}

TEST_F(FileRequestOverReplica, RedirectsAreBoundedAndKeepTheCookieLineOnItsHost) {
  TransferOutcome transfer;
  // Ten redirects are still followed to the echo; the endless loop ends with ok false.
  Bytes body = requestFile({.url = url("/test/redirect?n=10"), .transfer = &transfer});
  EXPECT_NE(text(body).find("target /test/echo"), std::string::npos);
  EXPECT_TRUE(transfer.ok);

  body = requestFile({.url = url("/test/loop"), .transfer = &transfer});
  EXPECT_FALSE(transfer.ok);

  replica.clearRequests();
  // With noRedirect the 302 itself is the answer, after a single request.
  body = requestFile({.url = url("/test/redirect?n=1"), .noRedirect = true, .transfer = &transfer});
  EXPECT_EQ(transfer.status, 302);
  EXPECT_EQ(replica.requests().size(), 1u);

  replica.clearRequests();
  Text cookies = Text("secret=1");
  requestFile({.url = url("/test/otherhost"), .cookies = cookies});
  const auto got = replica.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].header("Cookie"), "secret=1");
  // The second hop went to "localhost", another host name for the same server, and got no Cookie
  // line.
  EXPECT_EQ(got[1].header("Host").rfind("localhost", 0), 0u);
  EXPECT_FALSE(got[1].hasHeader("Cookie"));
}

}  // namespace
}  // namespace velmorin
