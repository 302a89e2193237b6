// A browser extension's JSON export read as cookies.txt lines: the domain's dot from
// hostOnly, the expiry from expirationDate or session, the flags, and what is no export.
#include "cookies/import/json_cookie_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmorin {
namespace {

TEST(JsonCookieExport, EachEntryBecomesTheLineOfTheSameCookie) {
  const struct {
    const char* entry;
    const char* line;
  } cases[] = {
      {R"({"domain":".weibo.com","name":"SUB","value":"x1","path":"/","hostOnly":false,)"
       R"("secure":true,"httpOnly":true,"session":false,"expirationDate":1893456000.75})",
       "#HttpOnly_.weibo.com\tTRUE\t/\tTRUE\t1893456000\tSUB\tx1"},
      {R"({"domain":"photo.weibo.com","name":"a","value":"","hostOnly":true,"session":true})",
       "photo.weibo.com\tFALSE\t/\tFALSE\t0\ta\t"},
      // hostOnly decides when the domain's dot says otherwise.
      {R"({"domain":".photo.weibo.com","name":"a","value":"v","hostOnly":true})",
       "photo.weibo.com\tFALSE\t/\tFALSE\t0\ta\tv"},
      {R"({"domain":"weibo.com","name":"a","value":"v","hostOnly":false,"path":"/p"})",
       ".weibo.com\tTRUE\t/p\tFALSE\t0\ta\tv"},
      // Without hostOnly the domain is taken as written; session wins over an expiry.
      {R"({"domain":"weibo.com","name":"a","value":"v","session":true,"expirationDate":5})",
       "weibo.com\tFALSE\t/\tFALSE\t0\ta\tv"},
      {R"({"domain":"weibo.com","name":"a","value":"v","expirationDate":1700000000,"id":3})",
       "weibo.com\tFALSE\t/\tFALSE\t1700000000\ta\tv"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    std::string why;
    ASSERT_TRUE(jsonExportLines(std::string("[") + c.entry + "]", &lines, &why))
        << c.entry << ": " << why;
    EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.entry;
  }
}

TEST(JsonCookieExport, OnlyTextOpeningAnArrayOrObjectIsTakenForJson) {
  const struct {
    std::string text;
    bool json;
  } cases[] = {{"[]", true},
               {"\xEF\xBB\xBF  \n[{}]", true},
               {"{}", true},
               {"# Netscape HTTP Cookie File\n", false},
               {"weibo.com\tFALSE\t/\tFALSE\t0\ta\tv\n", false},
               {"#HttpOnly_.weibo.com\tTRUE\t/\tFALSE\t0\ta\tv\n", false},
               {"", false},
               {"  \n", false}};
  for (const auto& c : cases) EXPECT_EQ(looksLikeJson(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace velmorin
