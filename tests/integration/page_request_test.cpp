// requestPage against the album replica over http and https: what the replica received and
// what the engine made of its answers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <thread>

#include "base/codepage.h"
#include "net/page/request_page.h"
#include "support/replica.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

using testing::Replica;

// Collects every value of a header name compared case-insensitively, so a test can show a line was
// sent exactly once.
std::vector<std::string> headerValues(const testing::RecordedRequest& r, const std::string& name) {
  std::vector<std::string> values;
  for (const auto& [n, v] : r.headers)
    if (toLower(Text::fromBytes(n)) == toLower(Text::fromBytes(name))) values.push_back(v);
  return values;
}

class PageRequestTest : public ::testing::TestWithParam<bool> {
 protected:
  // Set once before the suite's tests, pointing VELMORIN_CA_FILE at the replica's test certificate
  // for the https runs.
  static void SetUpTestSuite() {
    setenv("VELMORIN_CA_FILE", Replica::testCertificatePath().c_str(), 1);
  }
  // A fresh replica for each test, served over https when the parameter is true.
  Replica replica{Replica::Options{.https = GetParam()}};
  Text url(const std::string& path) { return Text::fromBytes(replica.url(path)); }
};

TEST_P(PageRequestTest, DefaultHeaderLinesAndCookieLineArriveAsComposed) {
  Text cookies = Text("SUB=abc; SUBP=0033");
  Text status;
  Text page = requestPage(
      {.url = url("/test/echo?x=1"), .cookies = cookies, .statusText = &status});
  EXPECT_EQ(status, Text("200 OK"));
  auto got = replica.requests();
  ASSERT_EQ(got.size(), 1u);
  const auto& r = got[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/test/echo?x=1");
  EXPECT_EQ(r.header("User-Agent"),
            "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
  EXPECT_EQ(r.header("Accept"), "text/html, application/xhtml+xml, */*");
  // The Accept-Encoding line names code pages, not a compression, and is checked as composed.
  EXPECT_EQ(r.header("Accept-Encoding"), "gbk, GB2312");
  EXPECT_EQ(r.header("Accept-Language"), "zh-cn");
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.header("Cache-Control"), "no-cache");
  EXPECT_EQ(headerValues(r, "Cookie"), std::vector<std::string>{"SUB=abc; SUBP=0033"});
  // No "Expect" line goes out even though the request has a body type set.
  EXPECT_FALSE(r.hasHeader("Expect"));
  EXPECT_NE(page.bytes().find("target /test/echo?x=1"), std::string::npos);  // the echo body
}

TEST_P(PageRequestTest, PostBodyAndReplacedHeaderLines) {
  // The body goes out as the Text's own bytes, with no conversion.
  Text body = fromUtf8("a=1&name=中文");
  requestPage({.url = url("/test/echo"),
               .method = 1,
               .body = body,
               .headers = Text("content-type: text/plain\r\nX-Extra: 1")});
  auto got = replica.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].body, body.bytes());
  // The default line, added after the caller's, replaces it: one line of that name.
  EXPECT_EQ(headerValues(got[0], "Content-Type"),
            std::vector<std::string>{"application/x-www-form-urlencoded"});
  EXPECT_EQ(got[0].header("X-Extra"), "1");
  EXPECT_FALSE(got[0].hasHeader("Cookie"));

  replica.clearRequests();
  // Method 3 is sent as PUT.
  requestPage({.url = url("/test/echo"), .method = 3});
  ASSERT_EQ(replica.requests().size(), 1u);
  EXPECT_EQ(replica.requests()[0].method, "PUT");
}

TEST_P(PageRequestTest, RedirectsAreFollowedWithTheCookieLineOnTheSameHost) {
  Text cookies = Text("a=1"), status, location = Text("old"), headers;
  // n=3 gives three redirects and then the echo: four requests, each carrying the caller's cookie
  // line once.
  Text page = requestPage({.url = url("/test/redirect?n=3"),
                           .cookies = cookies,
                           .responseHeaders = &headers,
                           .location = &location,
                           .statusText = &status});
  EXPECT_EQ(status, Text("200 OK"));
  EXPECT_EQ(location, Text("old"));  // the block is the final answer's
  EXPECT_EQ(headers.bytes().find("Location"), std::string::npos);
  auto got = replica.requests();
  ASSERT_EQ(got.size(), 4u);
  for (const auto& r : got) EXPECT_EQ(headerValues(r, "Cookie"), std::vector<std::string>{"a=1"});
  EXPECT_EQ(got.back().target, "/test/echo");
}

TEST_P(PageRequestTest, NoRedirectDeliversTheLocation) {
  Text status, location;
  requestPage({.url = url("/test/redirect?n=1"),
               .noRedirect = true,
               .location = &location,
               .statusText = &status});
  EXPECT_EQ(status, Text("302 Found"));
  // The Location comes back as the full address, not the path the answer gave.
  EXPECT_EQ(location, url("/test/echo"));
  EXPECT_EQ(replica.requests().size(), 1u);
}

TEST_P(PageRequestTest, CookieLineIsNotSentToAnotherHost) {
  Text cookies = Text("secret=1"), status;
  requestPage({.url = url("/test/otherhost"), .cookies = cookies, .statusText = &status});
  EXPECT_EQ(status, Text("200 OK"));
  auto got = replica.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].header("Cookie"), "secret=1");
  EXPECT_EQ(got[1].header("Host").rfind("localhost", 0), 0u);
  EXPECT_FALSE(got[1].hasHeader("Cookie"));
}

TEST_P(PageRequestTest, EndlessRedirectsStopAfterTenFollowed) {
  Text status;
  // The first request plus ten followed makes eleven; the page is then empty and the status is the
  // fixed 712 failure text.
  EXPECT_EQ(requestPage({.url = url("/test/loop"), .statusText = &status}), Text(""));
  EXPECT_EQ(status, fromUtf8("712 服务器未响应!"));
  EXPECT_EQ(replica.requests().size(), 11u);
}

TEST_P(PageRequestTest, StatusTextOfAMissingPage) {
  Text status;
  // A 404 still hands its body to the caller as the page.
  Text page = requestPage({.url = url("/test/status/404"), .statusText = &status});
  EXPECT_EQ(status, Text("404 Not Found"));
  EXPECT_NE(page.bytes().find("<h1>404 Not Found</h1>"), std::string::npos);
}

TEST_P(PageRequestTest, CookiesSetByTheAnswerAreCollectedAndMergedIntoTheSessionText) {
  SharedCookieText shared;
  shared.replace(Text("a=0; keep=1"));
  Text got, headers;
  requestPage({.url = url("/test/setcookie?a=5&b=6&lower=c%3D7"),
               .cookies = shared,
               .responseCookies = &got,
               .responseHeaders = &headers});
  // Collected pairs are joined by ";" with no space, unlike the file engine's "; ".
  EXPECT_EQ(got, Text("a=5;b=6;c=7"));
  // The answer's value replaces the pair of the same name (a=0 becomes a=5), new pairs are added,
  // and keep=1 stays.
  EXPECT_EQ(shared.read(), Text("a=5; b=6; c=7; keep=1"));
  EXPECT_EQ(headers.bytes().find("set-cookie"), std::string::npos);

  // The walks' form of the call.
  sessionCookie().replace(Text("z=1"));
  // The walks' two-argument form sends the session text and merges the answer's cookie into it;
  // the text is emptied afterwards because every later test shares it.
  requestPage(url("/test/setcookie?y=2"), sessionCookie());
  EXPECT_EQ(sessionCookie().read(), "y=2; z=1");
  EXPECT_EQ(replica.requests().back().header("Cookie"), "z=1");
  sessionCookie().replace(Text(""));
}

TEST_P(PageRequestTest, DeclaredCharsetsComeBackInCodePage936) {
  const Text chinese = fromUtf8("中文页面：下载成功");
  Bytes bytes;
  Text page = requestPage({.url = url("/test/charset?name=utf-8"), .responseBytes = &bytes});
  EXPECT_NE(page.bytes().find(chinese.bytes()), std::string::npos);
  // The page is converted to code page 936, while the raw bytes stay as served.
  EXPECT_EQ(bytesToText(bytes).bytes().find(chinese.bytes()),
            std::string::npos);  // the bytes stay UTF-8
  EXPECT_NE(bytesToText(bytes).bytes().find(toUtf8(chinese)), std::string::npos);

  for (const char* name : {"gbk", "gb2312"}) {
    Bytes raw;
    Text gbk = requestPage(
        {.url = url(std::string("/test/charset?name=") + name), .responseBytes = &raw});
    // A page already in GBK or GB2312 comes back with its bytes unchanged.
    EXPECT_EQ(gbk, bytesToText(raw)) << name;
    EXPECT_NE(gbk.bytes().find(chinese.bytes()), std::string::npos) << name;
  }

  // With 1500 bytes of padding the page comes back unconverted, still in UTF-8.
  Text late = requestPage({.url = url("/test/charset?name=utf-8&pad=1500")});
  EXPECT_EQ(late.bytes().find(chinese.bytes()), std::string::npos);
  EXPECT_NE(late.bytes().find(toUtf8(chinese)), std::string::npos);
}

TEST_P(PageRequestTest, BigHeaderBlockIsReadWhole) {
  Text got, headers, status;
  Text page = requestPage({.url = url("/test/bigheaders"),
                           .responseCookies = &got,
                           .responseHeaders = &headers,
                           .statusText = &status});
  EXPECT_EQ(page, Text("big headers"));
  EXPECT_EQ(status, Text("200 OK"));
  // Unlike the file engine's 5000-byte limit, a block over 6000 bytes arrives whole, and the
  // cookie it sets is still collected.
  EXPECT_GT(headers.size(), 6000u);
  EXPECT_EQ(got, "late=1");
}

TEST_P(PageRequestTest, StallsEndWithinTheTimeout) {
  Text status;
  EXPECT_EQ(
      requestPage(
          {.url = url("/test/stall?ms=4000&before=1"), .timeoutSeconds = 1, .statusText = &status}),
      Text(""));
  EXPECT_EQ(status, fromUtf8("712 服务器未响应!"));

  // Headers, then silence: the read fails, and the status line replaces the 713 text.
  Text status2;
  // Filled in advance so that the emptiness check shows the engine cleared it.
  Bytes bytes = {1};
  EXPECT_EQ(requestPage({.url = url("/test/stall?ms=4000"),
                         .timeoutSeconds = 1,
                         .statusText = &status2,
                         .responseBytes = &bytes}),
            Text(""));
  EXPECT_EQ(status2, "200 OK");
  EXPECT_TRUE(bytes.empty());
}

TEST_P(PageRequestTest, ABodyCutShortKeepsWhatArrived) {
  Bytes bytes;
  Text status;
  requestPage(
      {.url = url("/test/short?bytes=1000"), .statusText = &status, .responseBytes = &bytes});
  EXPECT_EQ(status, "200 OK");
  // The replica sends half of the announced 1000 bytes; those 500 are kept.
  EXPECT_EQ(bytes.size(), 500u);
}

TEST_P(PageRequestTest, BasicCredentialsAsReceived) {
  Text status;
  Text page = requestPage({.url = url("/test/auth"),
                           .userName = Text("user"),
                           .password = Text("pa:ss"),
                           .statusText = &status});
  EXPECT_EQ(status, "200 OK");
  // The echoed Authorization value for user "user" and password "pa:ss", the colon in the password
  // sent as it is.
  EXPECT_EQ(page, Text("Basic dXNlcjpwYTpzcw=="));

  Text denied;
  // A user name without a password is refused with 401.
  requestPage({.url = url("/test/auth"), .userName = Text("user"), .statusText = &denied});
  EXPECT_EQ(denied, Text("401 Unauthorized"));
}

TEST_P(PageRequestTest, LargeChunkedBodyArrivesWhole) {
  Bytes bytes;
  // Three million chunked bytes, compared against the same seeded sequence the replica served.
  requestPage({.url = url("/test/bytes?n=3000000&seed=7&chunked=1"), .responseBytes = &bytes});
  std::string served = Replica::testBytes(3000000, 7);
  Bytes expected(served.begin(), served.end());
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected);
}

// Names the instances "http" and "https" instead of the bare parameter values.
INSTANTIATE_TEST_SUITE_P(Schemes, PageRequestTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

// A cookie that a redirecting answer sets travels to the next hop of the same call only.
TEST(PageRequestCookieCarryTest, CookieSetOnARedirectReachesTheNextHopButNotTheNextCall) {
  // A server of the test's own, since the replica has no route that sets a cookie on a redirecting
  // answer.
  httplib::Server server;
  std::vector<std::string> cookieLines;
  std::mutex mutex;
  server.Get("/a", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "hop=1; path=/");
    res.set_redirect("/b");
  });
  // Each request to /b records all of its Cookie lines, bracketed, so several lines and none can
  // be told apart.
  server.Get("/b", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    auto range = req.headers.equal_range("Cookie");
    std::string all;
    for (auto it = range.first; it != range.second; ++it) all += "[" + it->second + "]";
    cookieLines.push_back(all);
    res.set_content("b", "text/plain");
  });
  server.set_keep_alive_max_count(1);  // stop() need not wait for idle connections
  // A free port on the loopback address, so runs cannot collide.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const Text base = Text::fromBytes("http://127.0.0.1:" + std::to_string(port));

  Text cookies = Text("mine=1");
  // Through the redirect, /b gets the caller's pair and hop=1 on one line.
  EXPECT_EQ(requestPage({.url = base + "/a", .cookies = cookies}), Text("b"));
  // Asked directly, /b gets only the caller's pair: hop=1 was kept neither in the caller's text
  // nor anywhere else.
  EXPECT_EQ(requestPage({.url = base + "/b", .cookies = cookies}), Text("b"));
  // With no cookie field even the redirect's cookie is not sent, and an empty entry is recorded.
  requestPage({.url = base + "/a"});  // cookie handling off: nothing carried
  // The server stops before the join, so the vector is read only after the handler thread has
  // ended.
  server.stop();
  thread.join();
  ASSERT_EQ(cookieLines.size(), 3u);
  // The caller's pairs and the one the redirect set travel on one line.
  EXPECT_EQ(cookieLines[0], "[hop=1; mine=1]");
  EXPECT_EQ(cookieLines[1], "[mine=1]");
  EXPECT_EQ(cookieLines[2], "");
  EXPECT_EQ(cookies, "mine=1");  // the final answer set nothing
}

}  // namespace
}  // namespace velmorin
