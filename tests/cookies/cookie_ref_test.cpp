#include <gtest/gtest.h>

#include <vector>

#include "cookies/shared_cookie_text.h"

namespace velmorin {
namespace {

std::shared_ptr<const CookieGuard> guard(std::vector<std::size_t>* told, CookieBound bound = {}) {
  return std::make_shared<const CookieGuard>(
      CookieGuard{CookieScope(Text("https://album.test/"), {Text("img.test")}), bound,
                  [told](std::size_t n) { told->push_back(n); }});
}

TEST(CookieRef, AGuardSendsAndMergesOnlyWithinItsScope) {
  SharedCookieText shared;
  shared.replace(Text("SUB=login"));
  std::vector<std::size_t> told;
  const CookieRef ref(shared, guard(&told));

  EXPECT_EQ(ref.readFor(parseUrl("https://album.test/p")), Text("SUB=login"));
  EXPECT_EQ(ref.readFor(parseUrl("https://a.img.test/1.jpg")), Text("SUB=login"));
  EXPECT_EQ(ref.readFor(parseUrl("http://a.img.test/1.jpg")),
            Text(""));  // never over http for this album
  EXPECT_EQ(ref.readFor(parseUrl("https://other.test/1.jpg")), Text(""));
  EXPECT_TRUE(ref.acceptsAnswerFrom(parseUrl("https://a.img.test/1.jpg")));
  EXPECT_FALSE(ref.acceptsAnswerFrom(parseUrl("https://other.test/1.jpg")));
  EXPECT_FALSE(ref.acceptsAnswerFrom(parseUrl("http://album.test/p")));
  // What is not an address (a request whose parts do not read back) gets nothing.
  EXPECT_EQ(ref.readFor(std::nullopt), Text(""));
  EXPECT_FALSE(ref.acceptsAnswerFrom(std::nullopt));

  Text incoming = Text("rtk=2");
  EXPECT_EQ(ref.merge(incoming), Text("rtk=2; SUB=login"));
  EXPECT_EQ(shared.read(), Text("rtk=2; SUB=login"));
  EXPECT_TRUE(told.empty());
}

TEST(CookieRef, AGuardsBoundLeavesNewPairsOutAndSaysHowMany) {
  SharedCookieText shared;
  shared.replace(Text("SUB=login; rtk=1"));
  std::vector<std::size_t> told;
  const CookieRef ref(shared, guard(&told, CookieBound{.maxBytes = 1000, .maxPairs = 3}));
  Text incoming = Text("rtk=2; a=1; b=2");
  EXPECT_EQ(ref.merge(incoming), Text("rtk=2; SUB=login"));
  EXPECT_EQ(shared.read(), Text("rtk=2; SUB=login"));
  EXPECT_EQ(told, std::vector<std::size_t>{2});
}

TEST(CookieRef, WithoutAGuardEverythingGoesAsBefore) {
  SharedCookieText shared;
  shared.replace(Text("a=1"));
  Text local = Text("b=1");
  const struct {
    CookieRef ref;
    const char* merged;
  } cases[] = {{CookieRef(shared), "x=1; a=1"}, {CookieRef(local), "x=1; b=1"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(c.ref.supplied());
    EXPECT_FALSE(c.ref.readFor(parseUrl("http://anywhere.test/")).empty());
    EXPECT_TRUE(c.ref.acceptsAnswerFrom(parseUrl("http://anywhere.test/")));
    Text incoming = Text("x = 1");
    EXPECT_EQ(c.ref.merge(incoming), Text::fromBytes(c.merged));
    EXPECT_EQ(incoming, Text("x=1"));
  }
  EXPECT_EQ(shared.read(), Text("x=1; a=1"));
  EXPECT_EQ(local, Text("x=1; b=1"));

  const CookieRef absent;
  EXPECT_FALSE(absent.acceptsAnswerFrom(parseUrl("http://anywhere.test/")));
  Text incoming = Text("x=1");
  EXPECT_EQ(absent.merge(incoming), Text(""));
}

}  // namespace
}  // namespace velmorin
