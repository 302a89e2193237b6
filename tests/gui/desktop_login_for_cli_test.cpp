// A login made in the desktop program's login window serves velmorin-cli afterwards: the
// replica's login cookie carries no expiry, so this holds only when the store keeps
// session cookies for the next program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QPointer>
#include <sstream>
#include <string>

#include "cookies/gui/login_window.h"
#include "cookies/shared_cookie_text.h"
#include "gui_fixture.h"
#include "support/child_process.h"
#include "support/cookie_home.h"
#include "support/replica.h"
#include "support/saved_variable.h"

namespace velmorin {
namespace {

TEST(DesktopLoginForCli, TheCliDownloadsTheAlbumWithTheLoginCapturedByTheWindow) {
  testing::SavedVariable domain("VELMORIN_COOKIE_DOMAIN"), home("VELMORIN_LOGIN_HOME");
  testing::CookieHome cookies;
  testing::Replica replica({.photos = 3, .requireLogin = true});
  ::setenv("VELMORIN_COOKIE_DOMAIN", "127.0.0.1/", 1);
  ::setenv("VELMORIN_LOGIN_HOME", replica.url("login").c_str(), 1);
  sessionCookie().replace(Text());

  QPointer<LoginWindow> window = new LoginWindow;
  window->show();
  ASSERT_TRUE(testing::waitUntil([&] { return window.isNull(); }, 30000)) << "no login captured";
  sessionCookie().replace(Text());

  replica.clearRequests();
  testing::TempDir dest;
  const testing::ChildOutcome o = testing::runCli(
      {"--dest", dest.path(), replica.albumLink()},
      {"XDG_DATA_HOME=" + cookies.dataHome(), "VELMORIN_ALBUM_BASE=" + replica.baseUrl()});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  std::istringstream rows(o.out);
  int saved = 0;
  for (std::string row; std::getline(rows, row);) saved += row.ends_with("\t下载成功");
  EXPECT_EQ(saved, 3) << o.out << o.err;
  const std::string login = testing::Replica::loginCookieName() + "=" +
                            testing::Replica::loginCookieValue();
  for (const auto& r : replica.requests()) {
    if (r.target.rfind("/photos/", 0) == 0) {
      EXPECT_NE(r.header("Cookie").find(login), std::string::npos) << r.target;
    }
  }
}

}  // namespace
}  // namespace velmorin
