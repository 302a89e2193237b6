// Details both engines must get right on the wire, checked against a raw-socket server:
// Set-Cookie values after a tab, and image addresses cut from a listing whose keys came in
// other letter cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "album/album_walks.h"
#include "album/walk_host.h"
#include "base/codepage.h"
#include "cookies/shared_cookie_text.h"
#include "net/file/request_file.h"
#include "net/page/request_page.h"
#include "support/cookie_home.h"
#include "support/photo_paths.h"
#include "support/raw_server.h"
#include "support/recording_host.h"

namespace velmorin {
namespace {

using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;
using testing::answer;

TEST(WireRules, SetCookieAfterATabIsCollectedByBothEngines) {
  testing::CookieHome home;
  RawServer server([](const RawRequest&, RawConnection& c) {
    c.send(
        "HTTP/1.1 200 OK\r\n"
        "Set-Cookie:\tSUB=abc; path=/\r\n"
        "Set-Cookie: \tb=2 \t\r\n"
        "Set-Cookie:\tbad=1\tsplit; path=/\r\n"
        "Content-Length: 2\r\n\r\nok");
  });
  Text pageCookies = Text("s=1"), fileCookies = Text("s=1");
  requestPage(Text::fromBytes(server.url("/page")), pageCookies);
  requestFile({.url = Text::fromBytes(server.url("/file")), .cookies = fileCookies});
  EXPECT_EQ(pageCookies, Text("SUB=abc; b=2; s=1"));
  EXPECT_EQ(fileCookies, Text("SUB=abc; b=2; s=1"));
}

// The previews pattern ignores case while its rewrites do not: a key in capitals stays in
// the address in front of "http://", and the photo is fetched from what follows it.
TEST(WireRules, PreviewAddressWithKeysInOtherCasesIsFetched) {
  testing::CookieHome home;
  testing::TempDir runDir;
  std::filesystem::create_directories(testing::previewsPath(runDir.path()));
  const std::string image = "\xFF\xD8\xFF\xE0 a preview \xFF\xD9";
  RawServer server([&](const RawRequest& request, RawConnection& c) {
    const std::string host = "http:\\/\\/" + request.host();
    const std::string listing = "[{\"PIC_HOST\":\"" + host +
                                "\",\"pic_name\":\"a.jpg\",\"pic_pid\":\"x\"},"
                                "{\"pic_host\":\"" +
                                host + "\",\"pic_name\":\"b.jpg\",\"pic_pid\":\"y\"}]";
    if (request.target.rfind("/photos/get_all?", 0) == 0)
      c.send(answer(200, request.target.find("&page=1&") != std::string::npos ? listing : "{}"));
    else if (request.target == "/mw690/a.jpg" || request.target == "/mw690/b.jpg")
      c.send(answer(200, image, {{"Content-Type", "image/jpeg"}}));
    else
      c.send(answer(404, ""));
  });
  ::setenv("VELMORIN_ALBUM_BASE", server.url("/").c_str(), 1);
  testing::RecordingHost runtime(runDir.path());
  runtime.setLink(fromUtf8(server.url("/5/talbum/index")));
  setWalkHost(&runtime);
  downloadPreviews();
  setWalkHost(nullptr);

  const std::string plain = "http://127.0.0.1:" + std::to_string(server.port());
  const auto rows = runtime.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"1", "PIC_HOST\":\"" + plain + "/mw690/a.jpg", "下载成功"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2", plain + "/mw690/b.jpg", "下载成功"}));
  EXPECT_EQ(testing::readFileOr(testing::previewsPath(runDir.path()) + "/1.jpg"), image);
  int imageRequests = 0;
  for (const auto& request : server.requests())
    if (request.target.rfind("/mw690/", 0) == 0) {
      ++imageRequests;
      EXPECT_EQ(request.host(), "127.0.0.1:" + std::to_string(server.port()));
    }
  EXPECT_EQ(imageRequests, 2);
}

}  // namespace
}  // namespace velmorin
