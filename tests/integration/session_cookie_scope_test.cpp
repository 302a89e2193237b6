// The login stays with the service, end to end: the album on the replica (127.0.0.1), its
// images named on a raw server that also answers as "localhost", the walks run in process
// with the desktop program's engines and a recorded report list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "album/album_walks.h"
#include "base/codepage.h"
#include "cookies/bounded_merge.h"
#include "cookies/shared_cookie_text.h"
#include "platform/cookie_store.h"
#include "support/album_setup.h"
#include "support/image_host.h"
#include "support/replica.h"

namespace velmorin {
namespace {

using testing::AlbumSetup;
using testing::ImageHost;
using testing::RawRequest;
using testing::Replica;
using testing::readFileOr;

const std::string kOk = "下载成功";
const std::string kLogin = "SUB=login-of-the-user";

class SessionCookieScope : public ::testing::Test {
 protected:
  void start(Replica::Options options, const char* imageDomains) {
    album_ = std::make_unique<AlbumSetup>(options);
    CookieStore::instance().reload();  // the store of this test's data folder
    ::setenv("VELMORIN_COOKIE_DOMAIN", "127.0.0.1/", 1);
    if (imageDomains != nullptr) ::setenv("VELMORIN_IMAGE_DOMAINS", imageDomains, 1);
    if (options.https) ::setenv("VELMORIN_CA_FILE", Replica::testCertificatePath().c_str(), 1);
    runtime_ = std::make_unique<testing::RecordingHost>(album_->runDirectory());
    runtime_->setLink(fromUtf8(album_->replica().albumLink()));
    setWalkHost(runtime_.get());
    sessionCookie().replace(fromUtf8(kLogin));
  }
  void TearDown() override {
    setWalkHost(nullptr);
    sessionCookie().replace(Text());
    for (const char* v : {"VELMORIN_COOKIE_DOMAIN", "VELMORIN_IMAGE_DOMAINS", "VELMORIN_CA_FILE"})
      ::unsetenv(v);
  }
  // The Cookie line of every album request after the first image was fetched.
  std::vector<std::string> albumCookiesAfterFirstImage() const {
    std::vector<std::string> out;
    const auto requests = album_->replica().requests();
    for (size_t i = 0; i < requests.size(); ++i)
      if (requests[i].target.find("/wbphotos/large/") != std::string::npos && i > 2)
        out.push_back(requests[i].header("Cookie"));
    return out;
  }
  void expectEveryRowSaved(size_t photos) const {
    const auto rows = runtime_->rows();
    ASSERT_EQ(rows.size(), photos);
    for (const auto& row : rows) EXPECT_EQ(row.at(2), kOk) << row.at(1);
  }

  std::unique_ptr<AlbumSetup> album_;
  std::unique_ptr<testing::RecordingHost> runtime_;
};

struct ScopeCase {
  const char* what;
  bool previews;
  bool httpsAlbum;
  const char* imageHost;     // the name the pages give the image host
  const char* imageDomains;  // VELMORIN_IMAGE_DOMAINS (nullptr: the default)
  bool loginGoes;            // the image host receives the login and may change it
};

TEST_F(SessionCookieScope, OnlyTheServicesHostsGetTheLoginAndChangeIt) {
  const ScopeCase cases[] = {
      {"originals, images on a foreign host", false, false, "localhost", nullptr, false},
      {"previews, images on a foreign host", true, false, "localhost", nullptr, false},
      {"https album, images over http on the album host", false, true, "127.0.0.1", nullptr, false},
      // The same harness sees a login that goes, and an answer that changes it.
      {"originals, images within an image domain", false, false, "localhost", "localhost", true},
  };
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImageHost images(ImageHost::hostileCookies);
    start({.photos = 3, .https = c.httpsAlbum, .imageOrigin = images.origin(c.imageHost)},
          c.imageDomains);
    c.previews ? downloadPreviews() : downloadOriginals();

    expectEveryRowSaved(3);
    EXPECT_EQ(readFileOr(c.previews ? album_->preview(3) : album_->original(3)), ImageHost::jpeg());
    const auto imageRequests = images.requests();
    ASSERT_EQ(imageRequests.size(), 3u);
    for (const RawRequest& r : imageRequests)
      EXPECT_EQ(r.headersNamed("Cookie").size(), c.loginGoes ? 1u : 0u) << r.head;
    if (c.loginGoes) {  // until the first image's answer deleted it
      EXPECT_NE(imageRequests[0].header("Cookie").find(kLogin), std::string::npos);
    }
    if (c.previews) {
      // Neither the session cookie nor the per-user store took the foreign cookies.
      for (const StoredCookie& stored : CookieStore::instance().cookies())
        EXPECT_NE(stored.name, "ATTACKER") << stored.domain;
      EXPECT_EQ(toUtf8(sessionCookie().read()).find("ATTACKER"), std::string::npos);
      TearDown();
      continue;
    }
    const std::string session = toUtf8(sessionCookie().read());
    EXPECT_EQ(session.find("ATTACKER=1") != std::string::npos, c.loginGoes) << session;
    EXPECT_EQ(session.find(kLogin) != std::string::npos, !c.loginGoes) << session;
    const auto later = albumCookiesAfterFirstImage();
    ASSERT_EQ(later.size(), 2u);
    for (const std::string& line : later) {
      EXPECT_EQ(line.find("ATTACKER=1") != std::string::npos, c.loginGoes) << line;
      EXPECT_EQ(line.find(kLogin) != std::string::npos, !c.loginGoes) << line;
    }
    TearDown();
  }
}

// Image addresses that two readings once took apart. The pages name each image so that a
// URL parser sees the album host (127.0.0.1, and https for an https album) while the file
// engine's rules fetch from the image host behind "http://": the image host in the query
// of a scheme-less address, and a one-slash "https:/" in front of a plain http address.
struct MisreadCase {
  const char* what;
  bool previews;
  bool httpsAlbum;
  const char* imageHost;     // the host behind "http://"
  const char* expectedHost;  // the Host line every image request must carry
};

std::string portOf(const std::string& origin) { return origin.substr(origin.rfind(':') + 1); }

TEST_F(SessionCookieScope, TheLoginFollowsTheAddressThatIsFetchedNotAnotherReading) {
  const MisreadCase cases[] = {
      {"originals, image host in the query", false, false, "localhost", "localhost"},
      {"previews, image host in the query", true, false, "localhost", "localhost"},
      {"originals, https album, one-slash https", false, true, "127.0.0.1", "127.0.0.1"},
      {"previews, https album, one-slash https", true, true, "127.0.0.1", "127.0.0.1"},
  };
  for (const MisreadCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImageHost images(ImageHost::hostileCookies);
    const std::string behind = images.origin(c.imageHost);
    const std::string front = c.httpsAlbum ? "https:/127.0.0.1:" : "127.0.0.1:";
    start({.photos = 3,
           .https = c.httpsAlbum,
           .imageOrigin = front + portOf(behind) + "/p?u=" + behind},
          nullptr);
    // A login the store holds for the album host, not marked secure: it must not travel to
    // the image host over plain http either.
    CookieStore::instance().add(
        {.name = "SUB", .value = "stored-login", .domain = "127.0.0.1", .path = "/"});
    c.previews ? downloadPreviews() : downloadOriginals();

    expectEveryRowSaved(3);
    EXPECT_EQ(readFileOr(c.previews ? album_->preview(2) : album_->original(2)), ImageHost::jpeg());
    const auto imageRequests = images.requests();
    ASSERT_EQ(imageRequests.size(), 3u);
    for (const RawRequest& r : imageRequests) {
      // The image host speaks plain http only: whatever reached it came over http.
      EXPECT_EQ(r.host(), std::string(c.expectedHost) + ":" + portOf(behind)) << r.head;
      EXPECT_EQ(r.headersNamed("Cookie").size(), 0u) << r.head;
    }
    for (const StoredCookie& stored : CookieStore::instance().cookies())
      EXPECT_NE(stored.name, "ATTACKER") << stored.domain;
    const std::string session = toUtf8(sessionCookie().read());
    EXPECT_EQ(session.find("ATTACKER"), std::string::npos) << session;
    EXPECT_NE(session.find(kLogin), std::string::npos) << session;
    TearDown();
  }
}

// libcurl leaves the Cookie line out when a redirect takes the request to another host, and
// the address the answer finally came from decides that its cookies (a deletion of the login
// among them) are not the service's.
TEST_F(SessionCookieScope, AnImageRedirectedToAForeignHostNeitherGetsNorChangesTheLogin) {
  ImageHost images(ImageHost::hostileCookies);
  images.redirectTo("localhost");
  start({.photos = 2, .imageOrigin = images.origin("127.0.0.1")}, nullptr);
  downloadOriginals();

  expectEveryRowSaved(2);
  const auto requests = images.requests();
  ASSERT_EQ(requests.size(), 4u);
  for (const RawRequest& r : requests) {
    const bool foreign = r.host().rfind("localhost:", 0) == 0;
    EXPECT_EQ(r.headersNamed("Cookie").size(), foreign ? 0u : 1u) << r.head;
  }
  const std::string session = toUtf8(sessionCookie().read());
  EXPECT_NE(session.find(kLogin), std::string::npos) << session;
  EXPECT_EQ(session.find("ATTACKER"), std::string::npos) << session;
  const auto later = albumCookiesAfterFirstImage();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_NE(later[0].find(kLogin), std::string::npos) << later[0];
  EXPECT_EQ(later[0].find("ATTACKER"), std::string::npos) << later[0];
}

// An image host within the service's domains that sets 30 new cookies with every photo:
// the login stops growing at the bound (150 pairs here; the replica, like many servers,
// refuses header lines over 8 KiB, so the pairs are kept short) and keeps its own members;
// the album, which wants the login, serves every photo.
TEST_F(SessionCookieScope, AnInDomainHostsGrowingCookiesStopAtTheBound) {
  ImageHost images(ImageHost::newCookies(30, 36));
  const int photos = 12;
  start({.photos = photos, .requireLogin = true, .imageOrigin = images.origin("localhost")},
        "localhost");
  sessionCookie().replace(fromUtf8(AlbumSetup::loginPair()));
  downloadOriginals();

  expectEveryRowSaved(photos);
  const Text session = sessionCookie().read();
  EXPECT_LE(session.size(), 16u * 1024);
  // Grew while an answer's 30 new cookies fitted, then stopped.
  EXPECT_GT(cookiePairCount(session), 150u - 30);
  EXPECT_LE(cookiePairCount(session), 150u);
  EXPECT_NE(toUtf8(session).find(AlbumSetup::loginPair()), std::string::npos);
  EXPECT_EQ(toUtf8(session).find("t12_"), std::string::npos);  // the late ones were left out
  size_t longest = 0;
  for (const auto& r : album_->replica().requests())
    longest = std::max(longest, r.header("Cookie").size());
  for (const auto& r : images.requests()) longest = std::max(longest, r.header("Cookie").size());
  EXPECT_GT(longest, 4000u);
  EXPECT_LE(longest, 150u * 50);
}

}  // namespace
}  // namespace velmorin
