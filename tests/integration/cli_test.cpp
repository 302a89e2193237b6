// velmorin-cli as a user runs it: rows, files, exit status, usage errors, Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/cli_fixture.h"
#include "support/image_host.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

TEST_F(Cli, OriginalsPrintsOneRowPerPhotoAndSavesEveryFile) {
  start({.photos = 12, .requireLogin = true});
  // A login stored by the desktop program is used when no cookie file is given.
  fs::create_directories(home_.path() + "/data/velmorin");
  std::ofstream(home_.path() + "/data/velmorin/cookies.txt")
      << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\t" << Replica::loginCookieName() << "\t"
      << Replica::loginCookieValue() << "\n";
  ::setenv("VELMORIN_COOKIE_DOMAIN", "127.0.0.1/", 1);

  const Outcome o = download();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  std::vector<std::string> expected;
  for (int n = 1; n <= 12; ++n) {
    expected.push_back(row(n, "large/", kOk));
    EXPECT_EQ(readFileOr(originals(n)), replica_->largeImage(n)) << n;
  }
  EXPECT_EQ(lines(o.out), expected);
  EXPECT_NE(o.err.find("12 photos: 12 saved, 0 kept, 0 failed"), std::string::npos) << o.err;
  // Both photo folders are made, in the owner's folder, as the desktop program makes them.
  EXPECT_TRUE(fs::is_directory(previewsFolder()));
  EXPECT_FALSE(fs::exists(originals(13)));
}

TEST_F(Cli, PreviewsWithAllPagesWalkEveryListingPageAndSaveThePreviews) {
  start({.photos = 35});
  const Outcome o = download({"--previews", "--all-pages"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  const auto rows = lines(o.out);
  ASSERT_EQ(rows.size(), 35u);
  for (int n = 1; n <= 35; ++n) {
    EXPECT_EQ(rows[n - 1], row(n, "mw690/", kOk));
    EXPECT_EQ(readFileOr(previews(n)), replica_->previewImage(n)) << n;
  }
  EXPECT_EQ(listingRequests(), 1000);
  EXPECT_FALSE(fs::exists(originals(1)));
}

TEST_F(Cli, AFailedPhotoIsReportedInItsRowAndTheExitStatus) {
  start({.photos = 5});
  replica_->setFault("/large/3.jpg", "404");
  const Outcome o = download();
  EXPECT_EQ(o.exitCode, 1) << o.err;
  const auto rows = lines(o.out);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2], row(3, "large/", kFailed));
  EXPECT_EQ(rows[3], row(4, "large/", kOk));  // the walk goes on after a failure
  EXPECT_FALSE(fs::exists(originals(3)));
  EXPECT_NE(o.err.find("5 photos: 4 saved, 0 kept, 1 failed"), std::string::npos) << o.err;
}

TEST_F(Cli, WithoutALoginTheAlbumYieldsNoPhotoAndExitsWithOne) {
  start({.photos = 5, .requireLogin = true});
  const Outcome o = download();
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("no photo"), std::string::npos) << o.err;
}

TEST_F(Cli, SkipExistingDownloadsOnlyWhatAnEarlierRunMissed) {
  start({.photos = 6});
  replica_->setFault("/large/4.jpg", "404");
  replica_->setFault("/large/5.jpg", "404");
  EXPECT_EQ(download().exitCode, 1);
  // An empty file is not a photo: it is fetched again.
  std::ofstream(originals(2), std::ios::trunc).close();
  replica_->clearFaults();
  replica_->clearRequests();

  const Outcome o = download({"--skip-existing"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out), (std::vector<std::string>{
                              row(1, "large/", kKept), row(2, "large/", kOk), row(3, "large/", kKept),
                              row(4, "large/", kOk), row(5, "large/", kOk), row(6, "large/", kKept)}));
  EXPECT_EQ(imageRequests(), (std::vector<std::string>{"/large/2.jpg", "/large/4.jpg", "/large/5.jpg"}));
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(readFileOr(originals(n)), replica_->largeImage(n)) << n;

  // Without the option every photo is fetched again.
  replica_->clearRequests();
  EXPECT_EQ(download().exitCode, 0);
  EXPECT_EQ(imageRequests().size(), 6u);
}

TEST_F(Cli, CookieFileSuppliesTheSessionForTheAlbumHost) {
  start({.photos = 4, .requireLogin = true});
  const std::string file = home_.path() + "/cookies.txt";
  std::ofstream(file) << "# Netscape HTTP Cookie File\n"
                      << "# a comment line\n\n"
                      << "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\t" << Replica::loginCookieName()
                      << "\t" << Replica::loginCookieValue() << "\n"
                      << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tkeep\tyes\n"
                      << "127.0.0.1\tFALSE\t/\tFALSE\t1000\texpired\tgone\n"
                      << ".elsewhere.example\tTRUE\t/\tFALSE\t0\tforeign\tno\n"
                      << "127.0.0.1\tFALSE\t/other/\tFALSE\t0\tnarrow\tno\n";

  const Outcome o = download({"--cookies", file});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 4u);
  const auto requests = replica_->requests();
  ASSERT_FALSE(requests.empty());
  for (auto& r : requests) {
    if (r.target.rfind("/large/", 0) == 0) continue;
    SCOPED_TRACE(r.target);
    const std::string cookie = r.header("Cookie");
    EXPECT_NE(cookie.find(Replica::loginCookieName() + "=" + Replica::loginCookieValue()),
              std::string::npos) << cookie;
    EXPECT_NE(cookie.find("keep=yes"), std::string::npos) << cookie;
    for (const char* absent : {"expired=", "foreign=", "narrow="})
      EXPECT_EQ(cookie.find(absent), std::string::npos) << cookie;
  }
}

TEST_F(Cli, UsageErrorsExitWithTwoAndSayWhy) {
  start({.photos = 1});
  const std::string link = replica_->albumLink();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus", link}, "--bogus"},
      {{}, "LINK"},
      {{"http://elsewhere.example/1/talbum/index"}, "the link must contain"},
      {{"--cookies", home_.path() + "/missing.txt", link}, "cannot read the cookie file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0]);
    const Outcome o = run(c.args);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  EXPECT_TRUE(replica_->requests().empty());

  const Outcome version = run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("velmorin-cli ", 0), 0u) << version.out;
}

TEST_F(Cli, InterruptEndsTheRunAndLeavesNoTemporaryFile) {
  start({.photos = 200, .imageBytes = 4 << 20});
  const std::string folder = originalsFolder();
  fs::create_directories(folder);
  // A temporary file of an earlier, killed run is cleaned up too; other files are not touched.
  std::ofstream(folder + "/.9.jpg.123456.part") << "half";
  std::ofstream(folder + "/notes.txt") << "mine";

  const pid_t pid = spawn({"--dest", dest(), replica_->albumLink()});
  for (int i = 0; i < 400 && lines(readFileOr(outFile(), "")).size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_GE(lines(readFileOr(outFile(), "")).size(), 3u) << readFileOr(errFile(), "");
  ::kill(pid, SIGINT);
  const Outcome o = wait(pid);

  EXPECT_EQ(o.exitCode, 130) << o.err;
  EXPECT_NE(o.err.find("interrupted"), std::string::npos) << o.err;
  // The farewell counts the rows printed so far (not the whole album) and says how to resume.
  const std::string summary = std::to_string(lines(o.out).size()) + " photos: ";
  EXPECT_NE(o.err.find("\n" + summary), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("to resume: " + cliPath() + " --skip-existing --dest"), std::string::npos)
      << o.err;
  int photos = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    if (name.ends_with(".jpg")) {
      ++photos;
      EXPECT_EQ(readFileOr(entry.path().string()), replica_->largeImage(std::stoi(name))) << name;
    }
  }
  EXPECT_GE(photos, 3);
  EXPECT_LT(photos, 200);
  EXPECT_EQ(readFileOr(folder + "/notes.txt"), "mine");
}

// Environment settings for one test, taken away again at its end.
struct Settings {
  explicit Settings(std::vector<std::pair<std::string, std::string>> values) {
    for (auto& [name, value] : values) {
      ::setenv(name.c_str(), value.c_str(), 1);
      names.push_back(name);
    }
  }
  ~Settings() {
    for (auto& name : names) ::unsetenv(name.c_str());
  }
  std::vector<std::string> names;
};

// The login stored for the album host (127.0.0.1), as the desktop program stores it.
void storeLogin(const std::string& dataHome) {
  fs::create_directories(dataHome + "/velmorin");
  std::ofstream(dataHome + "/velmorin/cookies.txt")
      << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\t" << Replica::loginCookieName() << "\t"
      << Replica::loginCookieValue() << "\n";
}

// Images named on a host outside the service (the raw server as "localhost"), or over http
// for an https album: no Cookie line reaches them, and what they set changes nothing.
TEST_F(Cli, TheLoginGoesOnlyToTheServicesHosts) {
  const struct {
    const char* what;
    bool previews;
    bool https;
    const char* imageHost;
  } cases[] = {
      {"originals, images on a foreign host", false, false, "localhost"},
      {"previews, images on a foreign host", true, false, "localhost"},
      {"https album, images over http on the album host", false, true, "127.0.0.1"},
  };
  const std::string login = Replica::loginCookieName() + "=" + Replica::loginCookieValue();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ImageHost images(testing::ImageHost::hostileCookies);
    start({.photos = 3, .https = c.https, .requireLogin = true,
           .imageOrigin = images.origin(c.imageHost)});
    Settings settings({{"VELMORIN_COOKIE_DOMAIN", "127.0.0.1/"},
                       {"VELMORIN_CA_FILE", Replica::testCertificatePath()}});
    storeLogin(home_.path() + "/data");
    const std::string store = readFileOr(home_.path() + "/data/velmorin/cookies.txt");

    const Outcome o = download(c.previews ? std::vector<std::string>{"--previews"}
                                          : std::vector<std::string>{});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(lines(o.out).size(), 3u) << o.out;
    const auto imageRequests = images.requests();
    EXPECT_EQ(imageRequests.size(), 3u);
    std::string cookieLines;
    for (const auto& r : imageRequests)
      for (const auto& line : r.headersNamed("Cookie")) cookieLines += "\n  Cookie: " + line;
    EXPECT_EQ(cookieLines, "") << "Cookie lines that reached " << c.imageHost;
    for (const auto& r : replica_->requests()) {
      EXPECT_NE(r.header("Cookie").find(login), std::string::npos) << r.target;
      EXPECT_EQ(r.header("Cookie").find("ATTACKER"), std::string::npos) << r.target;
    }
    EXPECT_EQ(readFileOr(home_.path() + "/data/velmorin/cookies.txt"), store);
    EXPECT_EQ(o.err.find("session cookie"), std::string::npos) << o.err;
  }
}

// An image host within the service's domains that sets 30 new cookies with every photo:
// the walk keeps its login, every photo is saved, and the CLI says once that it stopped
// taking them.
TEST_F(Cli, AGrowingLoginStopsAtTheBoundAndTheCliSaysSoOnce) {
  testing::ImageHost images(testing::ImageHost::newCookies(30, 36));
  start({.photos = 12, .requireLogin = true, .imageOrigin = images.origin("localhost")});
  Settings settings({{"VELMORIN_COOKIE_DOMAIN", "127.0.0.1/"},
                     {"VELMORIN_IMAGE_DOMAINS", "img.example, localhost"}});
  storeLogin(home_.path() + "/data");

  const Outcome o = download();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 12u);
  size_t longest = 0;
  for (const auto& r : images.requests()) longest = std::max(longest, r.header("Cookie").size());
  EXPECT_GT(longest, 4000u);
  EXPECT_LE(longest, 150u * 50);
  const std::string notice = "velmorin-cli: the service set more cookies than the session cookie";
  const size_t first = o.err.find(notice);
  EXPECT_NE(first, std::string::npos) << o.err;
  EXPECT_EQ(o.err.find(notice, first + 1), std::string::npos) << o.err;
}

}  // namespace
}  // namespace velmorin
