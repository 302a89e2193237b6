// WallSession against a scripted server that plays the passport and web API hosts: how many
// times an ended guest session is renewed, the login page, the XSRF token it follows, the
// guest file kept apart from the login, and the older guest flow.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "album/wall_session.h"
#include "cookies/shared_cookie_text.h"
#include "support/raw_server.h"
#include "support/recording_host.h"

namespace velmorin {
namespace {

using namespace velmorin::testing;

enum class Api { ok, ended, guestPage, loginPage, xsrf };

// The passport's two flows, each handing out the session "G<n>", and an API that answers
// as `api` says.
class ServiceStandIn {
 public:
  // With `newFlowBroken`, genvisitor2 answers 500, so only the older flow can give a session.
  ServiceStandIn(Api api, bool newFlowBroken = false)
      : server_([this, api, newFlowBroken](const RawRequest& r, RawConnection& c) {
          const std::string target = r.target;
          if (target == "/visitor/genvisitor2") {
            if (newFlowBroken) {
              c.send(answer(500, "<html>busy</html>"));
              return;
            }
            // Sessions are numbered from 1, so the first issued is "G1", with SUBP "PG1" and tid
            // "TG1".
            const std::string sub = "G" + std::to_string(++issued_);
            c.send(answer(200, "visitor_gray_callback({\"retcode\":20000000,\"data\":{\"sub\":\"" +
                                   sub + "\",\"subp\":\"P" + sub + "\",\"tid\":\"T" + sub +
                                   "\"}});"));
          } else if (target.rfind("/visitor/visitor?a=crossdomain&t=T", 0) == 0) {
            // The value between "&s=" and "&from" becomes the SUB cookie set by the redirect.
            const std::string sub = target.substr(target.find("&s=") + 3,
                                                  target.find("&from") - target.find("&s=") - 3);
            c.send(answer(
                302, "",
                {{"Location", "http://127.0.0.1:1/"}, {"Set-Cookie", "SUB=" + sub + "; path=/"}}));
          } else if (target == "/visitor/genvisitor") {
            c.send(answer(200,
                          "window.gen_callback && gen_callback({\"retcode\":20000000,"
                          "\"data\":{\"tid\":\"OLD\",\"new_tid\":true,\"confidence\":95}});"));
          } else if (target.rfind("/visitor/visitor?a=incarnate&t=OLD&w=3&c=095", 0) == 0) {
            c.send(answer(200, "cross_domain({})", {{"Set-Cookie", "SUB=Incarnated; path=/"}}));
          } else if (target.rfind("/ajax/", 0) == 0) {
            switch (api) {
              case Api::ok: c.send(answer(200, "{\"ok\":1,\"data\":{}}")); break;
              // ok -100 is an ended session; per the cases below it is renewed twice and then
              // fails.
              case Api::ended: c.send(answer(200, "{\"ok\":-100,\"url\":\"https://x/\"}")); break;
              // A redirect to the guest entry is treated like -100: three API calls and three
              // sessions.
              case Api::guestPage:
                c.send(answer(302, "",
                              {{"Location",
                                "https://passport.weibo.com/visitor/visitor?"
                                "entry=miniblog&a=enter"}}));
                break;
              // A redirect to the login page gives needsLogin at once, with no renewal.
              case Api::loginPage:
                c.send(
                    answer(302, "", {{"Location", "https://login.sina.com.cn/signup/signin.php"}}));
                break;
              case Api::xsrf:
                c.send(answer(
                    200, "{\"ok\":1}",
                    {{"Set-Cookie", "XSRF-TOKEN=X" + std::to_string(++tokens_) + "; path=/"}}));
                break;
            }
          } else {
            c.send(answer(404, "no"));
          }
        }) {
    // Both bases point at this one server, so passport and API calls land here; the destructor
    // removes them.
    const std::string base = server_.url("/");
    for (const char* name : {"VELMORIN_WEB_BASE", "VELMORIN_PASSPORT_BASE"})
      ::setenv(name, base.c_str(), 1);
  }
  ~ServiceStandIn() {
    for (const char* name : {"VELMORIN_WEB_BASE", "VELMORIN_PASSPORT_BASE"}) ::unsetenv(name);
  }
  // Counts targets that start with `prefix`, so "/visitor/genvisitor" also counts genvisitor2.
  int count(const std::string& prefix) const {
    int n = 0;
    for (const RawRequest& r : server_.requests()) n += r.target.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<RawRequest> requests() const { return server_.requests(); }

 private:
  std::atomic<int> issued_{0}, tokens_{0};
  RawServer server_;
};

class WallSessionTest : public ::testing::Test {
 protected:
  // The shared session cookie is emptied before and after, so no login leaks between tests.
  void SetUp() override { sessionCookie().replace(Text("")); }
  void TearDown() override { sessionCookie().replace(Text("")); }
  std::filesystem::path guestFile() const { return dir_.path() + "/guest.txt"; }
  TempDir dir_;
};

TEST_F(WallSessionTest, AnEndedSessionIsRenewedAtMostTwiceInARow) {
  struct Case {
    Api api;
    ApiAnswer::End end;
    // `guestSessions` counts genvisitor2 calls: one at the start plus one per renewal.
    int apiCalls, guestSessions;
  };
  const std::vector<Case> cases = {
      {Api::ok, ApiAnswer::End::answered, 1, 1},
      {Api::ended, ApiAnswer::End::failed, 3, 3},
      {Api::guestPage, ApiAnswer::End::failed, 3, 3},
      {Api::loginPage, ApiAnswer::End::needsLogin, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.api));
    ServiceStandIn service(c.api);
    // Removing the guest file makes each case start without a kept guest.
    std::filesystem::remove(guestFile());
    WallSession session(guestFile());
    const ApiAnswer answer = session.get("ajax/profile/info?custom=a", "a");
    EXPECT_EQ(answer.end, c.end) << answer.cause;
    EXPECT_EQ(service.count("/ajax/"), c.apiCalls);
    EXPECT_EQ(service.count("/visitor/genvisitor2"), c.guestSessions);
  }
}

TEST_F(WallSessionTest, TheTokenFollowsTheLatestCookie) {
  ServiceStandIn service(Api::xsrf);
  // An empty path, so no guest file is read or written.
  WallSession session("");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(session.get("ajax/x", "u/1").status, 200);
  std::vector<std::string> sent;
  for (const RawRequest& r : service.requests())
    if (r.target == "/ajax/x") sent.push_back(r.header("X-XSRF-TOKEN"));
  // The first call has no token yet, and each later call sends the token set by the answer before
  // it.
  EXPECT_EQ(sent, (std::vector<std::string>{"", "X1", "X2"}));
}

TEST_F(WallSessionTest, AGuestIsKeptInItsFileAndALoginIsUsedAsItIs) {
  {
    ServiceStandIn service(Api::ok);
    WallSession first(guestFile());
    ASSERT_EQ(first.get("ajax/x", "u/1").end, ApiAnswer::End::answered);
    // The first session's guest, G1, is written to the file.
    EXPECT_NE(readFileOr(guestFile().string()).find("SUB=G1"), std::string::npos);
    WallSession second(guestFile());
    ASSERT_EQ(second.get("ajax/x", "u/1").end, ApiAnswer::End::answered);
    // Only the first session's two visitor calls, genvisitor2 and crossdomain, are made; the
    // second session reads the file.
    EXPECT_EQ(service.count("/visitor/"), 2) << "the second session is the kept one";
    EXPECT_EQ(sessionCookie().read(), Text("")) << "the guest is no login";
  }
  // The login goes to the web host only when the cookie domain names it (over http only when
  // the album base is http too).
  for (const bool covered : {true, false}) {
    SCOPED_TRACE(covered);
    ServiceStandIn service(Api::ok);
    if (covered) {
      ::setenv("VELMORIN_COOKIE_DOMAIN", "127.0.0.1", 1);
      ::setenv("VELMORIN_ALBUM_BASE", "http://photo.example/", 1);
    } else {
      ::unsetenv("VELMORIN_COOKIE_DOMAIN");
      ::unsetenv("VELMORIN_ALBUM_BASE");
    }
    // A login in the shared cookie is used as it is, with no guest made.
    sessionCookie().replace(Text("SUB=Login; SUBP=LoginP"));
    std::filesystem::remove(guestFile());
    WallSession login(guestFile());
    EXPECT_TRUE(login.usingLogin());
    EXPECT_EQ(login.get("ajax/x", "u/1").end, ApiAnswer::End::answered);
    EXPECT_EQ(service.count("/visitor/"), 0);
    // A session that uses a login writes no guest file.
    EXPECT_FALSE(std::filesystem::exists(guestFile()));
    const std::vector<RawRequest> requests = service.requests();
    ASSERT_EQ(requests.size(), 1U);
    // The login cookie is sent only when the cookie domain covers the server's host.
    EXPECT_EQ(requests[0].header("Cookie").find("SUB=Login") != std::string::npos, covered);
  }
  ::unsetenv("VELMORIN_COOKIE_DOMAIN");
}

TEST_F(WallSessionTest, TheOlderFlowMakesASessionWhenTheNewOneGivesNone) {
  ServiceStandIn service(Api::ok, true);
  WallSession session("");
  ASSERT_EQ(session.get("ajax/x", "u/1").end, ApiAnswer::End::answered);
  EXPECT_EQ(service.count("/visitor/genvisitor"), 2);  // genvisitor2, then genvisitor
  EXPECT_EQ(service.count("/visitor/visitor?a=incarnate"), 1);
  // The guest cookie text begins with the cookie set by the older flow's incarnate answer.
  EXPECT_EQ(session.guestCookies().bytes().find("SUB=Incarnated"), 0U);
}

}  // namespace
}  // namespace velmorin
