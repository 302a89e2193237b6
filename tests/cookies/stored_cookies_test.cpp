// Reading the store for the service's domain, and picking one cookie out of a text.
#include <gtest/gtest.h>

#include "cookies/stored_cookies.h"
#include "platform/cookie_store.h"
#include "support/cookie_home.h"

namespace velmorin {
namespace {

using testing::CookieHome;

TEST(ReadStoredCookies, HttpOnlyReadFirstThenPairsOnlyThePlainReadHas) {
  CookieHome home;
  CookieStore& store = CookieStore::instance();
  EXPECT_EQ(readStoredCookies(Text("a.example/")), Text(""));
  store.add({.name = "plain", .value = "1", .domain = ".a.example"});
  store.add({.name = "hidden", .value = "2", .domain = "a.example", .httpOnly = true});
  store.add({.name = "secure", .value = "3", .domain = "a.example", .secure = true});
  store.add({.name = "other", .value = "4", .domain = "b.example"});
  EXPECT_EQ(readStoredCookies(Text("a.example/")), Text("plain=1; hidden=2"));
  EXPECT_EQ(readStoredCookies(Text("a.example/"), Text("HIDDEN")), Text("HIDDEN=2"));
  store.remove("plain", ".a.example", "/");
  EXPECT_EQ(readStoredCookies(Text("a.example/")), Text("hidden=2"));
}

TEST(ReadStoredCookies, AReadThatDoesNotFitIn3000BytesContributesNothing) {
  CookieHome home;
  CookieStore& store = CookieStore::instance();
  store.add({.name = "small", .value = "1", .domain = "a.example"});
  // "small=1; big=" and 2994 bytes and the zero byte: 3008 bytes, too many for the
  // inclusive read; the plain read still finds "small=1".
  store.add(
      {.name = "big", .value = std::string(2994, 'v'), .domain = "a.example", .httpOnly = true});
  EXPECT_EQ(readStoredCookies(Text("a.example/")), Text("small=1"));
  // With 2986 bytes the inclusive read needs exactly 3000.
  store.add(
      {.name = "big", .value = std::string(2986, 'v'), .domain = "a.example", .httpOnly = true});
  const Text both = readStoredCookies(Text("a.example/"));
  EXPECT_EQ(both.size(), std::string("small=1; big=").size() + 2986);
}

TEST(CookieValue, FindsTheNamedMember) {
  struct Case {
    Text text, name;
    bool valueOnly;
    Text result, textAfter;
  } cases[] = {
      {Text("a=1; b=2"), Text("B"), false, Text("B=2"), Text("a=1; b=2;")},
      {Text("a=1; b=2"), Text("b"), true, Text("2"), Text("a=1; b=2;")},
      {Text("a=1; b=2"), Text("x"), false, Text(""), Text("a=1; b=2;")},
      {Text("  a=1;  "), Text("a"), false, Text("a=1"), Text("a=1;")},
      {Text("t=x=y"), Text("t"), true, Text("y"), Text("t=x=y;")},  // after the last "="
      {Text("u=v:w=z"), Text("u"), true, Text("v"),
       Text("u=v:w=z;")},  // with ":" between "=" and ":"
      {Text(""), Text("a"), false, Text(""), Text(";")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.name);
    Text text = c.text;
    EXPECT_EQ(cookieValue(text, c.name, c.valueOnly), c.result);
    EXPECT_EQ(text, c.textAfter);
  }
}

}  // namespace
}  // namespace velmorin
