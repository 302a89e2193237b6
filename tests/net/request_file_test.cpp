// The file engine over a scripted session layer: what it hands to each call, how it reads
// the answer, and every early exit.
#include <gtest/gtest.h>

#include "net/fake_internet_session.h"
#include "net/file/request_file.h"

namespace velmorin {
namespace {

using testing::FakeInternetSession;

// Reload and need-file are in every expected flag set; the other flags vary per case.
constexpr std::uint32_t kAlways = kInternetFlagReload | kInternetFlagNeedFile;

// The failing step's null handle is closed first, then whatever was opened, innermost first.
// Failing openRequest therefore closes null, the connection, then the session. No output changes,
// and the transfer reports notSent with a cause naming the handle that did not open.
TEST(RequestFileFailure, EachEarlyExitClosesWhatWasOpenedAndTouchesNoOutput) {
  struct Case {
    const char* name;
    bool open, connect, request;
    std::vector<std::string> closed;
  } cases[] = {
      {"session", true, false, false, {"null"}},
      {"connection", false, true, false, {"null", "session"}},
      {"request", false, false, true, {"null", "connection", "session"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeInternetSession layer;
    layer.failOpen = c.open;
    layer.failConnect = c.connect;
    layer.failOpenRequest = c.request;
    // Send is never reached, so this body is never read.
    layer.body = "never read";
    Text cookies = Text("a=1"), responseCookies = Text("rc"), headers = Text("X-Old: 1"),
         responseHeaders = Text("rh");
    Bytes bodyBytes;
    TransferOutcome transfer;
    const Bytes result = requestFile({.url = Text("http://h/x"),
                                      .method = 1,
                                      .body = Text("b"),
                                      .cookies = cookies,
                                      .responseCookies = &responseCookies,
                                      .headers = &headers,
                                      .responseHeaders = &responseHeaders,
                                      .bodyBytes = &bodyBytes,
                                      .transfer = &transfer},
                                     layer);
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(layer.closed, c.closed);
    EXPECT_FALSE(layer.call.sendCalled);
    EXPECT_EQ(cookies, "a=1");
    EXPECT_EQ(responseCookies, Text("rc"));
    EXPECT_EQ(headers, Text("X-Old: 1"));
    EXPECT_EQ(responseHeaders, Text("rh"));
    EXPECT_TRUE(bodyBytes.empty());
    EXPECT_EQ(transfer.stage, TransferStage::notSent);
    EXPECT_NE(transfer.cause.find("did not open"), std::string::npos) << transfer.cause;
  }
}

// Addresses cut out of pages must not open anything: a CR LF would add header lines, and
// other schemes are not ours to fetch.
TEST(RequestFileFailure, UnfetchableAddressesNeverReachTheLayer) {
  // Refused inputs are addresses with CR, LF, blanks or tabs, schemes other than http and https,
  // and page markup that wraps an address.
  const Text refused[] = {Text("http://h/a.jpg\r\nX-Injected: 1"),
                          Text("http://h/a b.jpg"),
                          Text("http://h/\ta"),
                          Text("javascript:alert(1)"),
                          Text("file:///etc/passwd"),
                          Text("ftp://h/a.jpg"),
                          Text("data:image/jpeg;base64,AA"),
                          Text("/js/early.js\"></script>\n<img src=\"http://h/a.jpg")};
  for (const Text& url : refused) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(isFetchableAddress(url));
    FakeInternetSession layer;
    TransferOutcome transfer;
    EXPECT_TRUE(requestFile({.url = url, .transfer = &transfer}, layer).empty());
    // Nothing was closed, so the layer never handed out a handle.
    EXPECT_TRUE(layer.closed.empty());
    EXPECT_EQ(transfer.stage, TransferStage::notSent);
    // The cause text is fixed for every refused address.
    EXPECT_EQ(transfer.cause, "not an http or https address");
  }
  // A listing whose keys came in other letter cases leaves key text in front of "http://";
  // "h:/a.jpg" has an empty port.
  for (const Text& url : {Text("http://h/a.jpg"), Text("HTTPS://H/a.jpg"), Text("h/a.jpg"),
                          Text("localhost:8080/a.jpg"), Text("127.0.0.1:80/a?b=c&d=%20"),
                          Text("PIC_HOST\":\"http://h/mw690/a.jpg"), Text("h:/a.jpg")})
    EXPECT_TRUE(isFetchableAddress(url)) << url;
}

// Methods 1 and 2 give POST and HEAD, and any other value, such as 0, 7 or -1, gives GET. The host
// is lower-cased, while the path keeps its case, query and fragment. https gives the secure flag,
// anything else the ignore-redirect-to-https flag. A proxy gets an "http=" prefix only for http
// addresses.
TEST(RequestFileCalls, HandsEachCallItsPartsOfTheAddressAndTheFlags) {
  struct Case {
    Text url;
    int method;
    bool cookies, noRedirect;
    Text proxy;
    // expected
    const char* verb;
    const char* host;
    int port;
    const char* path;
    std::uint32_t flags;
    InternetAccess access;
    const char* proxyText;
  } cases[] = {
      {Text("http://img.example/a/b.jpg?x=1#f"), 0, false, false, Text(""), "GET", "img.example",
       80, "/a/b.jpg?x=1#f", kAlways | kInternetFlagIgnoreRedirectToHttps, InternetAccess::direct,
       ""},
      {Text("img.example/Pic.JPG"), 7, false, false, Text(""), "GET", "img.example", 80, "/Pic.JPG",
       kAlways | kInternetFlagIgnoreRedirectToHttps, InternetAccess::direct, ""},
      {Text("HTTPS://IMG.Example/Dir/Pic.JPG"), -1, true, false, Text(""), "GET", "img.example",
       443, "/Dir/Pic.JPG", kAlways | kInternetFlagNoCookies | kInternetFlagSecure,
       InternetAccess::direct, ""},
      {Text("http://img.example:8080"), 1, false, true, Text(""), "POST", "img.example", 8080, "/",
       kAlways | kInternetFlagNoAutoRedirect | kInternetFlagIgnoreRedirectToHttps,
       InternetAccess::direct, ""},
      // "https" without "://" picks port 443 but not the secure flag.
      {Text("httpsimg.example/p"), 2, false, false, Text(""), "HEAD", "httpsimg.example", 443, "/p",
       kAlways | kInternetFlagIgnoreRedirectToHttps, InternetAccess::direct, ""},
      {Text("http://h/p"), 0, false, false, Text("proxy:3128"), "GET", "h", 80, "/p",
       kAlways | kInternetFlagIgnoreRedirectToHttps, InternetAccess::proxy, "http=proxy:3128"},
      {Text("https://h:444/p"), 0, false, false, Text("proxy:3128"), "GET", "h", 444, "/p",
       kAlways | kInternetFlagSecure, InternetAccess::proxy, "proxy:3128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    FakeInternetSession layer;
    Text cookieText;
    FileRequest request{
        .url = c.url, .method = c.method, .noRedirect = c.noRedirect, .proxy = c.proxy};
    // Giving any cookie text, even an empty one, adds the no-cookies flag, so the layer does not
    // add its own cookies.
    if (c.cookies) request.cookies = cookieText;
    requestFile(request, layer);
    EXPECT_EQ(layer.call.verb, c.verb);
    EXPECT_EQ(layer.call.host, c.host);
    EXPECT_EQ(layer.call.port, c.port);
    EXPECT_EQ(layer.call.path, c.path);
    EXPECT_EQ(layer.call.version, "HTTP/1.1");
    EXPECT_EQ(layer.call.flags, c.flags);
    EXPECT_EQ(layer.call.access, c.access);
    EXPECT_EQ(layer.call.proxy, c.proxyText);
    // With no User-Agent header supplied, this fixed agent is passed to open.
    EXPECT_EQ(layer.call.agent, "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    // Handles are closed innermost first after a complete exchange.
    EXPECT_EQ(layer.closed, (std::vector<std::string>{"request", "connection", "session"}));
  }
}

// 2500 bytes come back in 700-byte reads plus a final empty one, and each call asks for 1024
// bytes. A zero byte at offset 10 does not cut the result. Stage, status, ok and cause are copied
// from the layer's outcome.
TEST(RequestFileBody, ReadsTheWholeBodyIn1024ByteCallsAndReportsTheOutcome) {
  FakeInternetSession layer;
  // i % 251 gives varied bytes, zeros included.
  for (int i = 0; i < 2500; ++i) layer.body.push_back(static_cast<char>(i % 251));
  layer.body[10] = '\0';
  layer.result.status = 206;
  layer.result.ok = false;
  layer.result.cause = "body cut at 2500 of 9000 bytes";
  TransferOutcome transfer;
  const Bytes result = requestFile({.url = Text("http://h/big"), .transfer = &transfer}, layer);
  EXPECT_EQ(std::string(result.begin(), result.end()), layer.body);
  EXPECT_GE(layer.readSizes.size(), 5u);  // 700-byte reads, then the empty one
  for (std::uint32_t size : layer.readSizes) EXPECT_EQ(size, 1024u);
  EXPECT_EQ(transfer.stage, TransferStage::answered);
  EXPECT_EQ(transfer.status, 206);
  EXPECT_FALSE(transfer.ok);
  EXPECT_EQ(transfer.cause, "body cut at 2500 of 9000 bytes");
}

// Only POST (1) and HEAD (2) send a body. If bodyBytes is empty, the body text's bytes are sent
// and written back into it; if not, bodyBytes is sent and the text is ignored. GET sends nothing
// and leaves bodyBytes alone.
TEST(RequestFileBody, SendsBodyBytesForPostAndHeadOnly) {
  struct Case {
    int method;
    Text body;
    Bytes bodyBytes;
    Bytes sent;
    Bytes after;
  } cases[] = {
      {1,
       Text("x=1&y=2"),
       {},
       {'x', '=', '1', '&', 'y', '=', '2'},
       {'x', '=', '1', '&', 'y', '=', '2'}},
      {2, Text("x=1"), {}, {'x', '=', '1'}, {'x', '=', '1'}},
      {1, Text("ignored"), {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
      {0, Text("not sent"), {9}, {}, {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    FakeInternetSession layer;
    Bytes bodyBytes = c.bodyBytes;
    requestFile(
        {.url = Text("http://h/"), .method = c.method, .body = c.body, .bodyBytes = &bodyBytes},
        layer);
    EXPECT_EQ(layer.call.sent, c.sent);
    EXPECT_EQ(bodyBytes, c.after);
  }
}

// Only the name letters are rewritten, so "SET-COOKIE:b=2" becomes "Set-Cookie:b=2" with no blank
// added. Each line gives its text up to the first ';', and pieces are joined with "; ".
TEST(RequestFileHeaders, NormalisesSetCookieAndCollectsTheFirstPairOfEachLine) {
  FakeInternetSession layer;
  layer.rawHeaders =
      "HTTP/1.1 200 OK\r\nset-cookie: a=1; Path=/\r\nSET-COOKIE:b=2\r\n"
      "X-Set-Cookie-Note: q\r\nContent-Length: 0\r\n\r\n";
  Text responseCookies, responseHeaders;
  requestFile({.url = Text("http://h/"),
               .responseCookies = &responseCookies,
               .responseHeaders = &responseHeaders},
              layer);
  EXPECT_EQ(responseHeaders, Text("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie:b=2\r\n"
                                  "X-Set-Cookie-Note: q\r\nContent-Length: 0\r\n\r\n"));
  // The note line holds "Set-Cookie" and no ";": the whole line becomes a piece.
  EXPECT_EQ(responseCookies, Text("a=1; b=2; X-Set-Cookie-Note: q"));
}

// The headers text is 5000 bytes, so with its zero byte it needs 5001 and the query fails. The
// header output then holds 5000 blanks. With cookies supplied, responseCookies gets the merged
// cookie text, with the double blank collapsed.
TEST(RequestFileHeaders, AFailedHeaderQueryLeavesSpacesAndNoCookies) {
  FakeInternetSession layer;
  layer.rawHeaders = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX: " + std::string(4959, 'v') +
                     "\r\n\r\n";  // 5000 bytes with its zero byte: one too many
  ASSERT_EQ(layer.rawHeaders.size() + 1, 5001u);
  Text cookies = Text("b=2;  c=3"), responseCookies = Text("old"), responseHeaders;
  requestFile({.url = Text("http://h/"),
               .cookies = cookies,
               .responseCookies = &responseCookies,
               .responseHeaders = &responseHeaders},
              layer);
  EXPECT_EQ(responseHeaders, Text::fromBytes(std::string(5000, ' ')));
  EXPECT_EQ(responseCookies, Text("b=2; c=3"));
  EXPECT_EQ(cookies, "b=2; c=3");  // passed through the merge, which only normalises it

  // Dropping one byte leaves 4999 bytes plus the zero, which fits the 5000-byte buffer.
  layer.rawHeaders.erase(0, 1);  // now it fits exactly
  FakeInternetSession fits;
  fits.rawHeaders = layer.rawHeaders;
  requestFile({.url = Text("http://h/"),
               .responseCookies = &responseCookies,
               .responseHeaders = &responseHeaders},
              fits);
  EXPECT_EQ(responseHeaders, Text::fromBytes(fits.rawHeaders));
  // No cookies were supplied, so responseCookies is replaced by the extracted pairs rather than
  // appended to.
  EXPECT_EQ(responseCookies, "a=1");
}

TEST(RequestFileCookies, MergesTheAnswersCookiesIntoALocalOrSharedText) {
  const std::string answer =
      "HTTP/1.1 200 OK\r\nSet-Cookie: b=9; path=/\r\n"
      "Set-Cookie: a=deleted; path=/\r\n\r\n";
  {
    FakeInternetSession layer;
    layer.rawHeaders = answer;
    Text cookies = Text("a=1; b=2; c=3"), responseCookies;
    requestFile({.url = Text("http://h/"), .cookies = cookies, .responseCookies = &responseCookies},
                layer);
    // The Cookie line comes last and carries the supplied text as it was before the merge.
    EXPECT_EQ(layer.call.headers.substr(layer.call.headers.rfind("\r\n")),
              "\r\nCookie: a=1; b=2; c=3");
    // b=9 replaces b=2 in place, a=deleted removes a, and c=3 stays.
    EXPECT_EQ(cookies, "b=9; c=3");
    EXPECT_EQ(responseCookies, "b=9; c=3");
  }
  {
    FakeInternetSession layer;
    layer.rawHeaders = answer;
    SharedCookieText shared;
    shared.replace(Text("c=3"));
    requestFile({.url = Text("http://h/"), .cookies = shared}, layer);
    EXPECT_EQ(shared.read(), "b=9; c=3");
    // Shared cookie text also sets the no-cookies flag.
    EXPECT_NE(layer.call.flags & kInternetFlagNoCookies, 0u);
  }
}

// Supplied headers come first, followed by each default line whose exact name is not already
// present. The Referer is the address. Cookie text gets a "Cookie: " prefix unless it already
// starts with one.
TEST(FileRequestParts, HeaderComposition) {
  const Text url = Text("http://h/p.jpg");
  const Text defaults = Text(
      "Accept: */*\r\nReferer: http://h/p.jpg\r\nAccept-Language: zh-cn\r\n"
      "Content-Type: application/x-www-form-urlencoded");
  struct Case {
    Text headers, cookies, expected;
  } cases[] = {
      {Text(""), Text(""), defaults},
      {Text(""), Text("s=1; t=2"), defaults + "\r\nCookie: s=1; t=2"},
      {Text(""), Text("Cookie: s=1"), defaults + "\r\nCookie: s=1"},
      {Text("X-A: 1"), Text(""), "X-A: 1\r\n" + defaults},
      {Text("Accept: image/*\r\nReferer: r\r\nAccept-Language: en\r\nContent-Type: t"), Text(""),
       Text("Accept: image/*\r\nReferer: r\r\nAccept-Language: en\r\nContent-Type: t")},
      // searches are exact: a lower-case line does not count
      {Text("accept: x"), Text(""), "accept: x\r\n" + defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers + " | " + c.cookies);
    EXPECT_EQ(composeFileHeaders(c.headers, url, c.cookies), c.expected);
  }
}

// A User-Agent line in any case gives its trimmed value, and without one the fixed agent is used.
// A text with no colon yields empty text.
TEST(FileRequestParts, UserAgentRule) {
  const Text standard = Text("Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
  struct Case {
    Text headers, agent;
  } cases[] = {
      {Text(""), standard},
      {Text("Accept: */*"), standard},
      {Text("Accept: */*\r\nUser-Agent:  Tool/1 \r\nX: y"), Text("Tool/1")},
      {Text("user-agent: Low/2"), Text("Low/2")},
      {Text("USER-AGENT:Up/3"), Text("Up/3")},
      // a differently cased line after another one: the fallback takes everything after
      // the first ":" of the whole text
      {Text("Accept: a\r\nuser-agent: Low/2"), Text("a\r\nuser-agent: Low/2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(fileUserAgent(c.headers), c.agent);
  }
  EXPECT_EQ(userAgentFromHeaders(Text("no colon")), Text(""));
}

// A name without a colon still starts a piece: "Set-Cookie a=1; path=/" gives an empty piece,
// which shows up as the leading "; " before c=3. "b=x=y" keeps every '=' up to the first ';'.
TEST(FileRequestParts, ResponseCookieExtraction) {
  struct Case {
    Text headers, cookies;
  } cases[] = {
      {Text("HTTP/1.1 200 OK\r\n\r\n"), Text("")},
      {Text("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=x=y\r\n\r\n"),
       Text("a=1; b=x=y")},
      {Text("HTTP/1.1 200 OK\r\nSet-Cookie a=1; path=/\r\n\r\n"),
       Text("")},  // an empty piece, then cut
      {Text("HTTP/1.1 200 OK\r\nSet-Cookie a=1; path=/\r\nSet-Cookie: c=3\r\n\r\n"), Text("; c=3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(responseCookiesFromHeaders(c.headers), c.cookies);
  }
}

TEST(FileRequestParts, UrlParts) {
  struct Case {
    Text url, host;
    int port;
    Text path;
  } cases[] = {
      {Text("http://a.example/x/Y.jpg"), Text("a.example"), 80, Text("/x/Y.jpg")},
      {Text("a.example/x"), Text("a.example"), 80, Text("/x")},
      {Text("a.example"), Text("a.example"), 80, Text("/")},
      {Text("HTTPS://A.Example/Q"), Text("a.example"), 443, Text("/Q")},
      {Text("https://a.example:8443"), Text("a.example"), 8443, Text("/")},
      {Text("http://a.example:x9/"), Text("a.example"), 0, Text("/")},
      {Text("httpsa.example/"), Text("httpsa.example"), 443, Text("/")},
      {Text("http://t/P"), Text("t"), 80, Text("/P")},  // a host that also occurs inside the scheme
      {Text("http://a.example:/x.jpg"), Text("a.example"), 80,
       Text("/x.jpg")},  // an empty port: the default
      {Text("HTTPS://a.example:/x"), Text("a.example"), 443, Text("/x")},
      {Text("a.example:/x.jpg"), Text("a.example"), 80, Text("/x.jpg")},
      // Key text in front of the address; the host "h" also occurs in that text.
      {Text("PIC_HOST\":\"http://h:8080/mw690/A.jpg"), Text("h"), 8080, Text("/mw690/A.jpg")},
      {Text("pic_host\":\"http://ww1.example/mw690/a.jpg"), Text("ww1.example"), 80,
       Text("/mw690/a.jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(urlHost(c.url), c.host);
    EXPECT_EQ(urlPort(c.url), c.port);
    EXPECT_EQ(urlPath(c.url), c.path);
  }
}

// The real layer owns every handle it gives out: a closed handle, or one of another kind,
// is refused instead of being used, and a second close fails.
TEST(InternetSessionHandles, ClosedOrWrongKindHandlesAreRefused) {
  // This is the real layer, not a fake. Opening and connecting here sends no request.
  InternetSession& layer = internetSession();
  InternetHandle session = layer.open(Text("agent"), InternetAccess::direct, Text());
  ASSERT_NE(session, nullptr);
  InternetHandle connection = layer.connect(session, Text("127.0.0.1"), 80);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(layer.connect(connection, Text("127.0.0.1"), 80), nullptr) << "not a session";
  EXPECT_EQ(layer.openRequest(session, Text("GET"), Text("/"), Text("HTTP/1.1"), 0), nullptr)
      << "not a connection";
  InternetHandle request = layer.openRequest(connection, Text("GET"), Text("/"), Text("HTTP/1.1"),
                                             0);
  ASSERT_NE(request, nullptr);
  // Closing the session does not invalidate the connection made from it.
  EXPECT_TRUE(layer.close(session));
  // The connection keeps what it took from the session.
  InternetHandle second = layer.openRequest(connection, Text("GET"), Text("/b"), Text("HTTP/1.1"),
                                            0);
  EXPECT_NE(second, nullptr);
  EXPECT_FALSE(layer.close(session)) << "closed twice";
  EXPECT_EQ(layer.connect(session, Text("127.0.0.1"), 80), nullptr) << "closed";
  for (InternetHandle h : {request, second, connection}) EXPECT_TRUE(layer.close(h));
  EXPECT_FALSE(layer.close(request));
  // Closing a null handle fails, just as closing one twice does.
  EXPECT_FALSE(layer.close(nullptr));
  std::uint32_t got = 7;
  std::uint8_t byte = 0;
  // A read on a closed request fails and still sets the count to 0.
  EXPECT_FALSE(layer.read(request, &byte, 1, &got));
  EXPECT_EQ(got, 0u);
}

}  // namespace
}  // namespace velmorin
