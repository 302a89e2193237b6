// What the page engine makes of an answer: status text, header block, cookies, location,
// bytes and the page text decoded from a declared charset.
#include <gtest/gtest.h>

#include "base/codepage.h"
#include "fake_http_session.h"
#include "net/page/request_page.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

using testing::FakeHttpSession;

// Each test gets a fresh fake; loops that need one per case make their own.
class PageResponseTest : public ::testing::Test {
 protected:
  FakeHttpSession fake_;
};

TEST_F(PageResponseTest, StatusTextIsCodeAndPhraseOfTheStatusLine) {
  const std::pair<Text, Text> cases[] = {
      {Text("HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n"), Text("404 Not Found")},
      {Text("HTTP/1.1 200 OK\r\n\r\n"), Text("200 OK")},
      {Text("HTTP/1.1 200 OK"), Text("")},  // no line break at or after byte 10
  };
  for (const auto& [block, status] : cases) {
    FakeHttpSession f;
    f.responseHeaderBlock = block;
    // got starts as "old", so the third case shows the status output is overwritten with empty
    // text rather than left alone.
    Text got = Text("old"), headers;
    requestPage({.url = Text("http://h/"), .responseHeaders = &headers, .statusText = &got}, f);
    EXPECT_EQ(got, status) << block;
    // The header output is the received block byte for byte when it has no Set-Cookie line to
    // normalise.
    EXPECT_EQ(headers, block);
  }
}

// Any case of the header name becomes "Set-Cookie" in the header output, and the blanks after the
// colon stay. In the cookie output each pair is cut at its ';' and trimmed, so " c=3 " gives
// "c=3".
TEST_F(PageResponseTest, SetCookieLinesGivePairsInOrderAndTheNameIsNormalised) {
  fake_.responseHeaderBlock =
      "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/; HttpOnly\r\nX: y\r\n"
      "set-cookie: b=2\r\nSET-COOKIE:  c=3 ; Domain=h\r\n\r\n";
  Text got, headers;
  requestPage({.url = Text("http://h/"), .responseCookies = &got, .responseHeaders = &headers},
              fake_);
  EXPECT_EQ(got, Text("a=1; b=2; c=3"));
  EXPECT_EQ(headers, Text("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/; HttpOnly\r\nX: y\r\n"
                          "Set-Cookie: b=2\r\nSet-Cookie:  c=3 ; Domain=h\r\n\r\n"));
}

TEST_F(PageResponseTest, PairsAreAppendedToWhatTheOutputHeld) {
  fake_.responseHeaderBlock = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n";
  Text got = Text("x=0");
  requestPage({.url = Text("http://h/"), .responseCookies = &got}, fake_);
  // Pairs are appended with no separator: "x=0" + "a=1" gives "x=0a=1". A block with no Set-Cookie
  // line leaves the output as it was.
  EXPECT_EQ(got, Text("x=0a=1"));

  FakeHttpSession none;
  Text untouched = Text("x=0");
  requestPage({.url = Text("http://h/"), .responseCookies = &untouched}, none);
  EXPECT_EQ(untouched, Text("x=0"));
}

TEST_F(PageResponseTest, SuppliedCookiesAreMergedAndResponseCookiesLoseTheirSpaces) {
  fake_.responseHeaderBlock =
      "HTTP/1.1 200 OK\r\nSet-Cookie: a=2; path=/\r\nSet-Cookie: gone=deleted\r\n\r\n";
  Text cookies = Text("a=1; gone=5; c=3"), got;
  requestPage({.url = Text("http://h/"), .cookies = cookies, .responseCookies = &got}, fake_);
  // a=2 replaces a=1, gone=deleted removes gone, and c=3 keeps its place. The response-cookie
  // output joins its pairs with a bare ';'.
  EXPECT_EQ(cookies, Text("a=2; c=3"));
  EXPECT_EQ(got, Text("a=2;gone=deleted"));
}

TEST_F(PageResponseTest, MergeRunsWithoutSetCookieLinesAndIntoTheSharedText) {
  SharedCookieText shared;
  shared.replace(Text("k=x y; k=2"));
  requestPage(Text("http://h/"), shared, fake_);
  // With no Set-Cookie line the merge still runs: "k=x y; k=2" loses the blank inside the value
  // and the second k, giving "k=xy".
  EXPECT_EQ(shared.read(), Text("k=xy"));
}

// The name matches in any letter case but needs ": " after it. When it occurs twice the last line
// wins. "Location:/tight" and a block without the header both leave the output at "old".
TEST_F(PageResponseTest, LocationNeedsTheNameColonAndBlankInAnyCase) {
  const std::pair<Text, Text> cases[] = {
      {Text("HTTP/1.1 302 Found\r\nLocation: http://h/next?a=1\r\n\r\n"),
       Text("http://h/next?a=1")},
      {Text("HTTP/1.1 302 Found\r\nLOCATION: /up\r\n\r\n"), Text("/up")},
      {Text("HTTP/1.1 302 Found\r\nLocation: /1\r\nlocation: /2\r\n\r\n"), Text("/2")},
      {Text("HTTP/1.1 302 Found\r\nLocation:/tight\r\n\r\n"), Text("old")},
      {Text("HTTP/1.1 200 OK\r\n\r\n"), Text("old")},
  };
  for (const auto& [block, expected] : cases) {
    FakeHttpSession f;
    f.responseHeaderBlock = block;
    Text location = Text("old");
    requestPage({.url = Text("http://h/"), .location = &location}, f);
    EXPECT_EQ(location, expected) << block;
  }
}

// The body has a zero byte after "}". The returned page text stops there, while responseBytes gets
// all nine bytes.
TEST_F(PageResponseTest, PageTextEndsAtTheFirstZeroWhileBytesKeepEverything) {
  fake_.responseBody = {'{', '"', 'a', '"', ':', '1', '}', 0, 'x'};
  fake_.responseHeaderBlock = "HTTP/1.1 200 OK\r\n\r\n";
  Bytes bytes;
  EXPECT_EQ(requestPage({.url = Text("http://h/"), .responseBytes = &bytes}, fake_),
            Text("{\"a\":1}"));
  EXPECT_EQ(bytes, fake_.responseBody);
}

TEST_F(PageResponseTest, EmptyBodyStillWritesTheHeaderOutputs) {
  fake_.responseHeaderBlock = "HTTP/1.1 204 No Content\r\nSet-Cookie: s=1\r\n\r\n";
  Text status, got;
  EXPECT_EQ(requestPage({.url = Text("http://h/"), .responseCookies = &got, .statusText = &status},
                        fake_),
            Text(""));
  EXPECT_EQ(status, Text("204 No Content"));
  EXPECT_EQ(got, Text("s=1"));
  EXPECT_EQ(fake_.calls[fake_.calls.size() - 5], "queryDataAvailable");  // the only one
}

// Copies each char as one byte, so strings with embedded zeros and high bytes reach the fake
// unchanged.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Expected Text values hold code-page-936 bytes. A UTF-8 body is converted only when a meta tag
// declares utf-8 early enough. gbk and lower-case gb2312 bodies are kept byte for byte, while
// upper-case GB2312 goes through conversion and turns a character outside that set into "?". An
// unknown charset yields empty text, and with no declaration the bytes pass through.
TEST_F(PageResponseTest, DeclaredCharsetDecidesHowTheBodyIsDecoded) {
  const std::string utf8Chinese = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8
  const Text gbkChinese = fromUtf8("中文");
  const Text gbkOnly = fromUtf8("镕");  // in GBK, not in GB2312
  // 1500 blanks push the meta tag past the part of the body the engine searches for a charset.
  const std::string padding(1500, ' ');
  struct Case {
    const char* name;
    std::string body;
    Text expected;
  } cases[] = {
      {"utf-8 declared", "<html><meta charset=\"utf-8\">" + utf8Chinese,
       "<html><meta charset=\"utf-8\">" + gbkChinese},
      {"content attribute",
       "<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">" + utf8Chinese,
       "<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">" + gbkChinese},
      {"name in capitals", "<meta CHARSET=\"utf-8\">" + utf8Chinese,
       "<meta CHARSET=\"utf-8\">" + gbkChinese},
      {"charset= outside a meta tag", "{\"charset=utf-8\"}" + utf8Chinese,
       Text::fromBytes("{\"charset=utf-8\"}" + utf8Chinese)},
      {"declared too late", padding + "<meta charset=\"utf-8\">" + utf8Chinese,
       Text::fromBytes(padding + "<meta charset=\"utf-8\">" + utf8Chinese)},
      {"gbk untouched", "<meta charset=gbk>" + gbkOnly.bytes() + "\x80",
       "<meta charset=gbk>" + gbkOnly + Text::fromBytes("\x80")},
      {"gb2312 untouched", "<meta charset=gb2312>" + gbkOnly.bytes(),
       "<meta charset=gb2312>" + gbkOnly},
      {"GB2312 goes through the stream", "<meta charset=GB2312>" + gbkOnly.bytes(),
       Text("<meta charset=GB2312>?")},
      {"unknown charset gives nothing", "<meta charset=x-no-such-set>abc", Text("")},
      {"ASCII utf-8 ends at a zero byte", std::string("<meta charset=utf-8>abc\0def", 27),
       Text("<meta charset=utf-8>abc")},
      {"no declaration", "{\"json\":true}", Text("{\"json\":true}")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpSession f;
    f.responseBody = bytesOf(c.body);
    Bytes bytes;
    EXPECT_EQ(requestPage({.url = Text("http://h/"), .responseBytes = &bytes}, f), c.expected);
    // Whatever the decoding, responseBytes is always the raw body.
    EXPECT_EQ(bytes, f.responseBody);
  }
}

}  // namespace
}  // namespace velmorin
