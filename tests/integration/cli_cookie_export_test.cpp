// --cookies with the JSON export of a browser extension: the login in it reaches the album
// pages; an export that cannot be read is refused by name before anything is asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "integration/cli_fixture.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

// file writes the export into home_, replacing the previous case's file, and returns the path to
// pass to --cookies.
class CookieExport : public Cli {
 protected:
  std::string file(const std::string& text) const {
    std::string path = home_.path() + "/cookies.json";
    // Binary mode writes the byte-order mark and line breaks exactly as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The login cookie as an extension writes it, with what replaces its fields.
  static std::string login(const std::string& fields) {
    // The object is left open after "path"; fields must not end in a comma, since the closing
    // brace follows at once.
    return R"({"domain":"127.0.0.1","name":")" + Replica::loginCookieName() + R"(","value":")" +
           Replica::loginCookieValue() + R"(","path":"/",)" + fields + "}";
  }
};

TEST_F(CookieExport, TheLoginOfAnExportReachesTheAlbum) {
  const struct {
    const char* what;
    std::string json;
  } cases[] = {
      {"a host cookie with an expiry",
       "[" +
           login(R"("hostOnly":true,"secure":false,"httpOnly":true,"session":false,)"
                 R"("expirationDate":4102444800.25,"sameSite":"lax","storeId":"0")") +
           "]"},
      {"a session cookie", "[" + login(R"("hostOnly":true,"session":true)") + "]"},
      {"a domain cookie written without its dot",
       "[" + login(R"("hostOnly":false,"session":true)") + "]"},
      {"among others, after a byte-order mark and blanks",
       "\xEF\xBB\xBF\n  [" +
           std::string(R"({"domain":".elsewhere.example","name":"foreign","value":"x",)"
                       R"("path":"/","session":true},)") +
           login(R"("session":true)") + "," +
           R"({"domain":"127.0.0.1","name":"expired","value":"gone","path":"/",)"
           R"("expirationDate":1000})" +
           "]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The destination is emptied so each case downloads all three photos again.
    fs::remove_all(dest());
    // A fresh replica for each case, so requests() holds only this case's requests.
    start({.photos = 3, .requireLogin = true});
    const Outcome o = download({"--cookies", file(c.json)});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(lines(o.out).size(), 3u) << o.err;
    EXPECT_EQ(o.err.find("no login"), std::string::npos) << o.err;
    for (const auto& r : replica_->requests()) {
      // Image requests are skipped; only the album pages must carry the login.
      if (r.target.rfind("/large/", 0) == 0) continue;
      const std::string cookie = r.header("Cookie");
      EXPECT_NE(cookie.find(Replica::loginCookieName() + "=" + Replica::loginCookieValue()),
                std::string::npos)
          << r.target << ": " << cookie;
      // The foreign-domain and expired cookies from the fourth case must never be sent; the check
      // is harmless for the other cases.
      for (const char* absent : {"foreign=", "expired="})
        EXPECT_EQ(cookie.find(absent), std::string::npos) << cookie;
    }
  }
}

// Entries are counted from 1: the tab case names its second entry as entry 2.
TEST_F(CookieExport, AnExportThatCannotBeReadIsRefusedByName) {
  const struct {
    const char* what;
    std::string json;
    const char* why;
  } cases[] = {
      {"cut short", "[" + login(R"("session":true)"), "is not valid JSON"},
      {"an object, not an array", R"({"cookies":[]})", "is not an array of cookies"},
      {"an entry that is a string", R"([ "sid=1" ])",
       "entry 1 that is no cookie: it is not an object"},
      {"no name", R"([{"domain":"127.0.0.1","value":"v"}])",
       "entry 1 that is no cookie: it has no \"name\""},
      {"a number for a value", R"([{"domain":"a","name":"n","value":5}])",
       "its \"value\" is not a string"},
      {"a word for a flag", "[" + login(R"("secure":"yes")") + "]",
       "its \"secure\" is not true or false"},
      {"an expiry that is no time", "[" + login(R"("expirationDate":"tomorrow")") + "]",
       "its \"expirationDate\" is not seconds since 1970"},
      {"a line break in a value",
       R"([{"domain":"127.0.0.1","name":"n","value":"a\nb"}, )" + login("\"session\":true") + "]",
       "entry 1 that is no cookie: a control character"},
      {"a tab in a name",
       R"([)" + login("\"session\":true") +
           R"(, {"domain":"127.0.0.1","name":"a\tb","value":"v"}])",
       "entry 2 that is no cookie"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start({.photos = 1, .requireLogin = true});
    const std::string path = file(c.json);
    const Outcome o = download({"--cookies", path});
    // Exit code 2 with no request made and no folder created: the export is rejected while it is
    // read, before anything is asked of the replica.
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_EQ(o.out, "");
    // Each message names the file path and states the reason after the shared prefix.
    EXPECT_NE(
        o.err.find("the cookie file " + path + " is a JSON cookie export that cannot be read: "),
        std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find(c.why), std::string::npos) << o.err;
    EXPECT_TRUE(replica_->requests().empty());
    EXPECT_FALSE(fs::exists(originalsFolder()));
  }
}

}  // namespace
}  // namespace velmorin
