// A Set-Cookie line whose pair holds a CR, LF or other control byte adds nothing to the
// cookie text: that text is later sent as a Cookie line, where a line break would start a
// header of the server's choosing.
#include <gtest/gtest.h>

#include "fake_http_session.h"
#include "net/file/request_file.h"
#include "net/page/request_page.h"

namespace velmorin {
namespace {

const Text kBlocks[] = {
    Text("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\rX-Injected: 1\r\nSet-Cookie: b=2\r\n\r\n"),
    Text("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\nX-Injected: 1; path=/\r\nSet-Cookie: b=2\r\n\r\n"),
    Text("HTTP/1.1 200 OK\r\n\rSet-Cookie:\n\r\nSet-Cookie: b=2; path=/\r\n\r\n"),
    Text("HTTP/1.1 200 OK\r\nSet-Cookie: a=\x01\x7f; path=/\r\nSet-Cookie: b=2\r\n\r\n"),
};

TEST(CookieControlBytes, PageEngineKeepsThemOutOfTheCookieText) {
  for (const Text& block : kBlocks) {
    SCOPED_TRACE(block);
    testing::FakeHttpSession fake;
    fake.responseHeaderBlock = block;
    Text cookies = Text("s=1"), got;
    requestPage({.url = Text("http://h/"), .cookies = cookies, .responseCookies = &got}, fake);
    EXPECT_EQ(got, Text("b=2"));
    EXPECT_EQ(cookies, Text("b=2; s=1"));
  }
}

TEST(CookieControlBytes, FileEngineKeepsThemOutOfTheCookieText) {
  for (const Text& block : kBlocks) {
    SCOPED_TRACE(block);
    EXPECT_EQ(responseCookiesFromHeaders(block), Text("b=2"));
  }
}

// HTTP lets a header value start after spaces or tabs: such a pair is collected by both
// engines, while a tab inside the pair still keeps it out.
TEST(CookieControlBytes, BlanksAndTabsAroundThePairAreTrimmedInBothEngines) {
  struct Case {
    Text block, cookies;
  } cases[] = {
      {Text("HTTP/1.1 200 OK\r\nSet-Cookie:\tSUB=abc; path=/\r\n\r\n"), Text("SUB=abc")},
      {Text("HTTP/1.1 200 OK\r\nSet-Cookie:\t a=1 \t\r\nSet-Cookie: b=2\t; path=/\r\n\r\n"),
       Text("a=1; b=2")},
      {Text("HTTP/1.1 200 OK\r\nSet-Cookie:\ta=1\tb; path=/\r\nSet-Cookie: c=3\r\n\r\n"),
       Text("c=3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(responseCookiesFromHeaders(c.block), c.cookies);
    testing::FakeHttpSession fake;
    fake.responseHeaderBlock = c.block;
    Text got;
    requestPage({.url = Text("http://h/"), .responseCookies = &got}, fake);
    EXPECT_EQ(got, c.cookies);
  }
}

}  // namespace
}  // namespace velmorin
