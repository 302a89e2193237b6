// The page engine's request side over the fake session layer: numbered failures and the
// handles they close, and everything the engine hands to the layer.
#include <gtest/gtest.h>

#include "base/codepage.h"
#include "fake_http_session.h"
#include "net/page/request_page.h"
#include "platform/event_pump.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

using testing::FakeHttpSession;
// S, C and R are the fake's session, connection and request handles. The close lists below use
// them, so {R, C, S} means the request was closed first and the session last.
constexpr HttpHandle S = FakeHttpSession::kSession, C = FakeHttpSession::kConnection,
                     R = FakeHttpSession::kRequest;

// How often the engine let pending events run.
std::atomic<int> eventRounds{0};
// Installed as the event pump in SetUp. Each call counts one round, so a test can check whether
// the engine let pending events run before it returned.
void countEventRound() { ++eventRounds; }

// Installs the counting pump and zeroes the counter before each test, then removes the pump
// afterwards so no later test sees it. The shared fake serves the single-request tests; looped
// cases build their own per row.
class RequestPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setEventPump(&countEventRound);
    eventRounds = 0;
  }
  void TearDown() override { setEventPump(nullptr); }
  FakeHttpSession fake;
};

// One row per failure point. failing names the fake step to fail; it is empty where the URL alone
// is refused. closed lists the handles closed, in order. eventsProcessed says whether one event
// round ran.
struct FailureCase {
  const char* failing;
  const char* url;
  const char* expected;  // UTF-8
  std::vector<HttpHandle> closed;
  bool eventsProcessed;
};

// Rows follow the engine's step order, so each later failure has one more handle to close. A
// connect failure closes only {S}, an openRequest failure closes {C, S}, and from setTimeouts on
// all three close as {R, C, S}. Failures before the session opens close nothing.
TEST_F(RequestPageTest, EachFailureStoresItsTextClosesWhatWasOpenAndWritesNothingElse) {
  // The empty URL, the URL without a scheme and the ftp URL all give 701 with no step forced to
  // fail, so the parser refuses them itself. The credential and option rows (707 to 709) are the
  // only ones where no event round runs.
  const FailureCase cases[] = {
      {"checkPlatform", "http://h/", "700 当前系统不支持WinHttp服务!", {}, true},
      {"crackUrl", "http://h/", "701 解析URL地址失败!", {}, true},
      {"", "", "701 解析URL地址失败!", {}, true},
      {"", "www.example.com/a", "701 解析URL地址失败!", {}, true},
      {"", "ftp://h/a", "701 解析URL地址失败!", {}, true},
      {"openSession", "http://h/", "702 创建WinHttp会话失败!", {}, true},
      {"connect", "http://h/", "703 创建WinHttp连接失败!", {S}, true},
      {"openRequest", "http://h/", "704 创建WinHttp请求失败!", {C, S}, true},
      {"setTimeouts", "http://h/", "705 设置超时时间失败!", {R, C, S}, true},
      {"setCredentials:server", "http://h/", "707 设置代理凭证失败!", {R, C, S}, false},
      {"setCredentials:proxy", "http://h/", "707 设置代理凭证失败!", {R, C, S}, false},
      {"setOption:79:1", "http://h/", "708 禁止自动设置Cookies失败!", {R, C, S}, false},
      {"setOption:63:2", "http://h/", "709 重定向设置失败!", {R, C, S}, false},
      {"addRequestHeaders", "http://h/", "710 设置协议头失败!", {R, C, S}, true},
      {"sendRequest", "https://h/", "711 发送请求失败!", {R, C, S}, true},
      {"receiveResponse", "http://h/", "712 服务器未响应!", {R, C, S}, true},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + " " + c.url);
    // A fresh fake per row keeps the call log and close list of one row out of the next.
    FakeHttpSession f;
    f.failing = {c.failing};
    // Every row sets a cause, but only the send and receive failures report it, as the check on
    // transfer.cause shows.
    f.sentCause = "connection refused";
    // The fixture zeroes the counter once per test, so each row must reset it.
    eventRounds = 0;
    TransferOutcome transfer;
    Text cookies = Text("a=1");
    // Each output starts as "old" or {1}, so the checks after the call prove that a failure writes
    // none of them.
    Text status = Text("old"), headers = Text("old"), got = Text("old"), location = Text("old");
    Bytes bytes = {1};
    // Every option is switched on so each forced step is reached. Cookies pick option 79:1,
    // noRedirect adds 63:2, and both halves of each credential pair are given.
    PageRequest q{.url = Text::fromBytes(c.url),
                  .cookies = cookies,
                  .responseCookies = &got,
                  .responseHeaders = &headers,
                  .noRedirect = true,
                  .userName = Text("u"),
                  .password = Text("p"),
                  .proxy = Text("px:1"),
                  .proxyUser = Text("pu"),
                  .proxyPassword = Text("pp"),
                  .location = &location,
                  .statusText = &status,
                  .responseBytes = &bytes,
                  .transfer = &transfer};
    EXPECT_EQ(requestPage(q, f), Text(""));
    EXPECT_EQ(status, fromUtf8(c.expected));
    // The cause comes with the result: the layer's, once the request was sent; before
    // that, the failure's own words.
    const bool sent = std::string(c.failing) == "sendRequest" ||
                      std::string(c.failing) == "receiveResponse";
    EXPECT_EQ(transfer.cause, sent ? std::string("connection refused") : c.expected);
    EXPECT_EQ(f.closed, c.closed);
    // One event round for most failures, none for 707 to 709.
    EXPECT_EQ(eventRounds, c.eventsProcessed ? 1 : 0);
    // No header, cookie, location or byte output is written, and the supplied cookie text is not
    // merged.
    EXPECT_EQ(headers, "old");
    EXPECT_EQ(got, "old");
    EXPECT_EQ(location, "old");
    EXPECT_EQ(bytes, Bytes{1});
    EXPECT_EQ(cookies, "a=1");
  }
}

// An answered page reports the layer's final URL and an empty cause. A body read that fails after
// one good read reports the layer's own cause text.
TEST_F(RequestPageTest, TheLayersOutcomeComesWithAnAnsweredPageAndACutOne) {
  fake.finalUrl = "http://h/after";
  fake.responseBody = textToBytes(Text("page"));
  TransferOutcome whole;
  EXPECT_EQ(requestPage({.url = Text("http://h/"), .transfer = &whole}, fake), Text("page"));
  EXPECT_EQ(whole.effectiveUrl, "http://h/after");
  EXPECT_EQ(whole.cause, "");

  FakeHttpSession cut;
  cut.responseBody = textToBytes(Text("0123456789abcdef"));
  cut.failing = {"readData"};
  // One read succeeds before readData fails, so the body is cut part way through.
  cut.readsBeforeFailure = 1;
  cut.sentCause = "body cut at 7 of 16 bytes";
  TransferOutcome broken;
  Text status;
  // Only the cause is checked here, not the returned text.
  requestPage({.url = Text("http://h/"), .statusText = &status, .transfer = &broken}, cut);
  EXPECT_EQ(broken.cause, "body cut at 7 of 16 bytes");
}

// With no cookies supplied the engine sets option 63:1 instead of 79:1. Failing it gives the same
// 708 text, and since the request is already open, all three handles close.
TEST_F(RequestPageTest, CookieOptionFailsWith708AlsoWhenCookiesAreNotSupplied) {
  fake.failing = {"setOption:63:1"};
  Text status;
  EXPECT_EQ(requestPage({.url = Text("http://h/"), .statusText = &status}, fake), Text(""));
  EXPECT_EQ(status, fromUtf8("708 禁止自动设置Cookies失败!"));
  EXPECT_EQ(fake.closed, (std::vector<HttpHandle>{R, C, S}));
}

// With chunks of 4 and two good reads, the third read fails after 8 bytes, so "01234567" is both
// returned and written. The raw headers can still be read, so their status line "200 OK" takes the
// place of the 713 text.
TEST_F(RequestPageTest, ReadFailureKeepsTheBytesReadAndTheStatusLineReplacesIt) {
  fake.responseBody = textToBytes(Text("0123456789abcdef"));
  fake.chunkSize = 4;
  fake.failing = {"readData"};
  fake.readsBeforeFailure = 2;
  Text status;
  Bytes bytes;
  EXPECT_EQ(
      requestPage({.url = Text("http://h/"), .statusText = &status, .responseBytes = &bytes}, fake),
      "01234567");
  EXPECT_EQ(status, Text("200 OK"));
  EXPECT_EQ(bytes, textToBytes(Text("01234567")));
  EXPECT_EQ(fake.closed, (std::vector<HttpHandle>{R, C, S}));
}

// When the headers cannot be read either, the 713 text stays and the partly read body is dropped.
// Nothing is returned and headers, bytes and cookies keep their earlier values.
TEST_F(RequestPageTest, ReadFailureWithUnreadableHeadersReturnsNothingButThe713Text) {
  fake.responseBody = textToBytes(Text("0123456789"));
  fake.failing = {"readData", "queryRawHeaders"};
  fake.readsBeforeFailure = 1;
  Text status, headers = Text("old");
  Bytes bytes = {9};
  Text cookies = Text("k=x y");
  EXPECT_EQ(requestPage({.url = Text("http://h/"),
                         .cookies = cookies,
                         .responseHeaders = &headers,
                         .statusText = &status,
                         .responseBytes = &bytes},
                        fake),
            "");
  EXPECT_EQ(status, fromUtf8("713 读取数据失败!"));
  EXPECT_EQ(headers, "old");
  EXPECT_EQ(bytes, Bytes{9});
  EXPECT_EQ(cookies, Text("k=x y"));  // no merge
  EXPECT_EQ(fake.closed, (std::vector<HttpHandle>{R, C, S}));
}

// The body ends with nothing read and no error text, and the status still comes from the headers.
TEST_F(RequestPageTest, FailingAvailabilityQueryEndsTheBodySilently) {
  fake.responseBody = textToBytes(Text("body"));
  fake.failing = {"queryDataAvailable"};
  Text status;
  EXPECT_EQ(requestPage({.url = Text("http://h/"), .statusText = &status}, fake), "");
  EXPECT_EQ(status, Text("200 OK"));
}

// supplyCookies separates cookies not given at all from empty cookie text, which the rows treat
// the same.
struct HeaderCase {
  const char* name;
  Text headers;
  bool supplyCookies;
  Text cookies;
  Text expected;
};

// The block is the caller's lines, each ended with CRLF, then each default whose name the caller
// left out, in fixed order. Last comes a Cookie line, but only for non-empty supplied cookies when
// the caller gave no Cookie line. User-Agent, Accept-Encoding and Cookie match in any case. A
// lower-case "content-type: " line still gets the default Content-Type, while "Content-Type:"
// hides it.
TEST_F(RequestPageTest, HeaderBlockAddsEachMissingDefaultLineInOrder) {
  const Text ua = Text(
      "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n");
  const Text accept = Text("Accept: text/html, application/xhtml+xml, */*\r\n");
  const Text enc = Text("Accept-Encoding: gbk, GB2312\r\n");
  const Text lang = Text("Accept-Language: zh-cn\r\n");
  const Text type = Text("Content-Type: application/x-www-form-urlencoded\r\n");
  const Text cache = Text("Cache-Control: no-cache\r\n");
  const Text all = ua + accept + enc + lang + type + cache;
  const HeaderCase cases[] = {
      {"defaults", Text(""), false, Text(""), all},
      {"cookie line last", Text(""), true, Text("a=1; b=2"), all + "Cookie: a=1; b=2\r\n"},
      {"supplied but empty", Text(""), true, Text(""), all},
      {"caller lines first", Text("X-One: 1\r\nX-Two: 2"), false, Text(""),
       "X-One: 1\r\nX-Two: 2\r\n" + all},
      {"user agent in any case", Text("user-AGENT: me"), false, Text(""),
       "user-AGENT: me\r\n" + accept + enc + lang + type + cache},
      {"content type is exact", Text("content-type: text/plain"), false, Text(""),
       "content-type: text/plain\r\n" + all},
      {"content type without blank", Text("Content-Type:text/plain"), false, Text(""),
       "Content-Type:text/plain\r\n" + ua + accept + enc + lang + cache},
      {"accept-encoding also hides nothing else", Text("accept-encoding: x"), false, Text(""),
       "accept-encoding: x\r\n" + ua + accept + lang + type + cache},
      {"caller cookie wins", Text("Cookie: z=9"), true, Text("a=1"), "Cookie: z=9\r\n" + all},
      {"lower-case caller cookie wins", Text("cookie: z=9"), true, Text("a=1"),
       "cookie: z=9\r\n" + all},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpSession f;
    Text cookies = c.cookies;
    PageRequest q{.url = Text("http://h/"), .headers = c.headers};
    if (c.supplyCookies) q.cookies = cookies;
    requestPage(q, f);
    EXPECT_EQ(f.headerBlock, c.expected);
    // The same modifier value goes with every block, whatever the rows supply.
    EXPECT_EQ(f.headerModifiers, 0xA0000000u);
  }
}

TEST_F(RequestPageTest, SharedCookieTextIsSentAsTheCookieLine) {
  SharedCookieText shared;
  shared.replace(Text("SUB=abc; SUBP=def"));
  // This overload takes the shared cookie text as the supplied cookies. The search expects the
  // Cookie line to follow a CRLF and end with one.
  requestPage(Text("http://h/"), shared, fake);
  EXPECT_NE(fake.headerBlock.bytes().find("\r\nCookie: SUB=abc; SUBP=def\r\n"), std::string::npos);
}

// 1, 2 and 3 pick POST, HEAD and PUT. Any other number, negative or above 3, falls back to GET.
TEST_F(RequestPageTest, MethodNumbersMapToVerbs) {
  const std::pair<int, const char*> cases[] = {{-1, "GET"}, {0, "GET"}, {1, "POST"}, {2, "HEAD"},
                                               {3, "PUT"},  {4, "GET"}, {100, "GET"}};
  for (auto [method, verb] : cases) {
    FakeHttpSession f;
    requestPage({.url = Text("http://h/"), .method = method}, f);
    EXPECT_EQ(f.verb, Text::fromBytes(verb)) << method;
  }
}

// Seconds become milliseconds (7 gives 7000), and zero or negative gives 30000. The same value
// goes to all four timeouts.
TEST_F(RequestPageTest, TimeoutSecondsSetAllFourTimeouts) {
  const std::pair<int, int> cases[] = {{0, 30000}, {-5, 30000}, {7, 7000}, {1, 1000}};
  for (auto [seconds, ms] : cases) {
    FakeHttpSession f;
    requestPage({.url = Text("http://h/"), .timeoutSeconds = seconds}, f);
    EXPECT_EQ(f.timeouts, (std::vector<int>{ms, ms, ms, ms})) << seconds;
  }
}

// The port comes from the scheme (80 or 443) unless the URL gives one. The scheme matches in any
// case, while the host keeps its case. A missing path becomes "/", and a query with no path is
// dropped; after a path, the query stays in the object name.
TEST_F(RequestPageTest, UrlPartsBecomeHostPortObjectNameAndSecureFlag) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* object;
    bool secure;
  };
  const Case cases[] = {
      {"http://example.com", "example.com", 80, "/", false},
      {"http://example.com?q=1", "example.com", 80, "/", false},
      {"http://example.com/a/b?x=1&y=2", "example.com", 80, "/a/b?x=1&y=2", false},
      {"https://example.com/p", "example.com", 443, "/p", true},
      {"HTTPS://Example.com:8443/p", "Example.com", 8443, "/p", true},
      {"http://127.0.0.1:8080/photos/get_all?uid=1", "127.0.0.1", 8080, "/photos/get_all?uid=1",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    FakeHttpSession f;
    requestPage({.url = Text::fromBytes(c.url)}, f);
    EXPECT_EQ(f.host, Text::fromBytes(c.host));
    EXPECT_EQ(f.port, c.port);
    EXPECT_EQ(f.objectName, Text::fromBytes(c.object));
    EXPECT_EQ(f.secure, c.secure);
  }
}

// With no proxy the session opens with no-proxy access. An http request names the proxy as
// "http=host:port", while an https request passes it bare.
TEST_F(RequestPageTest, ProxyListDependsOnTheScheme) {
  const struct {
    const char* url;
    const char* proxy;
    HttpAccess access;
    const char* list;
  } cases[] = {
      {"http://h/", "", HttpAccess::NoProxy, ""},
      {"http://h/", "px:3128", HttpAccess::NamedProxy, "http=px:3128"},
      {"https://h/", "px:3128", HttpAccess::NamedProxy, "px:3128"},
  };
  for (const auto& c : cases) {
    FakeHttpSession f;
    requestPage({.url = Text::fromBytes(c.url), .proxy = Text::fromBytes(c.proxy)}, f);
    EXPECT_EQ(f.access, c.access) << c.url << c.proxy;
    EXPECT_EQ(f.proxyList, Text::fromBytes(c.list)) << c.url << c.proxy;
  }
}

// A pair is set only when both user and password are given, with the server pair before the proxy
// pair. With one half of each pair nothing is set and the request still succeeds.
TEST_F(RequestPageTest, CredentialsNeedBothPartsAndGoServerFirst) {
  requestPage({.url = Text("http://h/"),
               .userName = Text("u"),
               .password = Text("p"),
               .proxyUser = Text("pu"),
               .proxyPassword = Text("pp")},
              fake);
  ASSERT_EQ(fake.credentials.size(), 2u);
  EXPECT_EQ(fake.credentials[0].target, CredentialTarget::Server);
  EXPECT_EQ(fake.credentials[0].user, Text("u"));
  EXPECT_EQ(fake.credentials[0].password, Text("p"));
  EXPECT_EQ(fake.credentials[1].target, CredentialTarget::Proxy);
  EXPECT_EQ(fake.credentials[1].user, Text("pu"));
  EXPECT_EQ(fake.credentials[1].password, Text("pp"));

  FakeHttpSession half;
  Text status;
  requestPage({.url = Text("http://h/"),
               .userName = Text("u"),
               .proxyPassword = Text("pp"),
               .statusText = &status},
              half);
  EXPECT_TRUE(half.credentials.empty());
  EXPECT_EQ(status, Text("200 OK"));
}

// Supplying cookies, even as empty text, replaces option 63:1 with 79:1. noRedirect then adds 63:2
// after the first option.
TEST_F(RequestPageTest, OptionsFollowCookieSupplyAndRedirectPolicy) {
  using Options = std::vector<std::pair<int, std::uint32_t>>;
  Text empty;
  FakeHttpSession supplied, notSupplied, noRedirect;
  requestPage({.url = Text("http://h/"), .cookies = empty}, supplied);
  requestPage({.url = Text("http://h/")}, notSupplied);
  requestPage({.url = Text("http://h/"), .noRedirect = true}, noRedirect);
  EXPECT_EQ(supplied.options, (Options{{79, 1}}));
  EXPECT_EQ(notSupplied.options, (Options{{63, 1}}));
  EXPECT_EQ(noRedirect.options, (Options{{63, 1}, {63, 2}}));
}

// A POST body is sent as its text's bytes. The log fixes the order: setup through send and
// receive, then availability queried before and after the single read, the raw headers after the
// body, and three closes.
TEST_F(RequestPageTest, StepsRunInOrderAndBodyIsSentAsItsBytes) {
  fake.responseBody = textToBytes(Text("hello"));
  Text body = fromUtf8("a=中文&b=1");
  EXPECT_EQ(requestPage({.url = Text("http://h/x"), .method = 1, .body = body}, fake),
            Text("hello"));
  EXPECT_EQ(fake.sentBody, textToBytes(body));
  const std::vector<std::string> expected = {
      "checkPlatform",      "crackUrl",        "openSession",        "connect",
      "openRequest",        "setTimeouts",     "setOption:63:1",     "addRequestHeaders",
      "sendRequest",        "receiveResponse", "queryDataAvailable", "readData",
      "queryDataAvailable", "queryRawHeaders", "closeHandle",        "closeHandle",
      "closeHandle"};
  EXPECT_EQ(fake.calls, expected);
  EXPECT_EQ(fake.closed, (std::vector<HttpHandle>{R, C, S}));
}

}  // namespace
}  // namespace velmorin
