// Which cookies of a jar go to an address: libcurl's own matching, also for https
// addresses, whose request libcurl composes as plain http.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/cookie_match.h"

namespace velmorin {
namespace {

// The jar mixes a domain cookie, an HttpOnly-prefixed host cookie, a secure one, a /deep/ one, one
// with expiry 1000 that never appears, a host-only one for the bare domain, and a foreign domain.
// https adds the secure cookie. An upper-case scheme and host still match, the port plays no part,
// and the /deep/ path adds "deep".
TEST(CookieMatch, LibcurlDecidesWhatGoesToTheAddress) {
  const std::vector<std::string> jar = {
      "# Netscape HTTP Cookie File",
      "",
      ".example.com\tTRUE\t/\tFALSE\t0\tdomain\td",
      "#HttpOnly_photo.example.com\tFALSE\t/\tFALSE\t4102444800\thidden\th",
      "photo.example.com\tFALSE\t/\tTRUE\t0\tsecure\ts",
      "photo.example.com\tFALSE\t/deep/\tFALSE\t0\tdeep\tp",
      "photo.example.com\tFALSE\t/\tFALSE\t1000\texpired\tx",
      "example.com\tFALSE\t/\tFALSE\t0\thostonly\to",
      ".other.example\tTRUE\t/\tFALSE\t0\tforeign\tf",
  };
  const struct {
    const char* address;
    const char* pairs;
  } cases[] = {
      {"http://photo.example.com/", "domain=d; hidden=h"},
      {"https://photo.example.com/", "domain=d; hidden=h; secure=s"},
      {"HTTPS://Photo.Example.COM:8443/deep/x", "deep=p; domain=d; hidden=h; secure=s"},
      {"http://example.com/", "domain=d; hostonly=o"},
      {"http://elsewhere.example/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // "untouched" shows that matchCookies overwrites the output; for the address that matches
    // nothing it must become "".
    std::string pairs = "untouched";
    std::string error;
    ASSERT_TRUE(matchCookies(jar, c.address, &pairs, &error)) << error;
    // libcurl orders by path length, then by age; compare as sets.
    auto sorted = [](const std::string& text) {
      std::vector<std::string> parts;
      // Splits on "; ", stepping two bytes past each separator. Empty text gives no parts, so ""
      // compares equal to no cookies.
      for (size_t start = 0; start < text.size();) {
        size_t end = text.find("; ", start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 2;
      }
      std::sort(parts.begin(), parts.end());
      return parts;
    };
    EXPECT_EQ(sorted(pairs), sorted(c.pairs)) << pairs;
  }
  std::string pairs;
  std::string error;
  // An unparsable address fails, and the error text quotes the address.
  EXPECT_FALSE(matchCookies(jar, "not an address", &pairs, &error));
  EXPECT_NE(error.find("not an address"), std::string::npos);
}

}  // namespace
}  // namespace velmorin
