// velmorin-cli with profile links against the replica's web API: which links walk which
// user, the wall's end rules, guest sessions and logins, the faults of the service, the
// request lines of the API and the image hosts, --update and --no-videos. The expected files
// follow from the replica's own picture rules (support/replica.h), not from the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "integration/cli_fixture.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using namespace velmorin::testing;

constexpr int kPictures = 18;  // on the wall
constexpr int kPageSize = 4;
constexpr int kPages = (kPictures + kPageSize - 1) / kPageSize;
const std::string kUid = Replica::Options().uid;

bool livePhoto(int n) { return n % 7 != 0 && n % 5 == 0; }

// The files of wall pictures 1..pictures and of sub-album 1 (its first picture is the
// wall's picture 1, then five of its own), videos beside live photos.
std::set<std::string> expectedFiles(bool wall, int albums, bool videos = true) {
  std::set<std::string> files;
  std::vector<int> pictures;
  if (wall)
    for (int n = 1; n <= kPictures; ++n) pictures.push_back(n);
  for (int a = 1; a <= albums; ++a) {
    if (a == 1) pictures.push_back(1);
    for (int k = 1; k <= 4 + a; ++k) pictures.push_back(1000000 * a + k);
  }
  for (int n : pictures) {
    files.insert(Replica::wallPid(n) + "." + Replica::wallExtension(n));
    if (videos && livePhoto(n)) files.insert(Replica::wallPid(n) + ".mov");
  }
  return files;
}

class CliWall : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    ::setenv("VELMORIN_BACKOFF_MS", "1", 1);
    startWall({.wallPictures = kPictures, .wallPageSize = kPageSize, .wallAlbums = 1});
  }
  void TearDown() override { ::unsetenv("VELMORIN_BACKOFF_MS"); }

  std::string profile(const std::string& path = "u/" + kUid) const {
    return replica_->baseUrl() + path;
  }
  Outcome walk(const std::string& link, std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--sleep-request", "0", "--dest", dest(), link});
    return run(extra);
  }
  std::string folder(const std::string& uid = kUid) const {
    return dest() + "/新浪图片/" + uid + "/原图";
  }
  // The photo files of the folder (the record and hidden files left out).
  std::set<std::string> files(const std::string& uid = kUid) const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder(uid), ec)) {
      const std::string name = entry.path().filename().string();
      if (name[0] != '.' && name.find("download-record") == std::string::npos) names.insert(name);
    }
    return names;
  }
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& r : replica_->requests()) n += r.target.rfind(prefix, 0) == 0;
    return n;
  }
  int imageAsks() const { return count("/large/") + count("/mw690/") + count("/video/"); }
};

TEST_F(CliWall, EveryLinkFormWalksItsUserAndOthersAreRefused) {
  struct Case {
    std::string link;  // after the replica's base unless it has a scheme
    int exitCode;
    std::string said;  // in stderr
  };
  const std::vector<Case> cases = {
      {"u/" + kUid, 0, ""},
      {kUid + "?tabtype=album", 0, ""},
      {"p/100505" + kUid + "/home", 0, ""},
      {"profile/" + kUid, 0, ""},
      {"wallowner", 0, ""},  // a vanity name
      {"24719725", 0, ""},   // digits too short for an id: a vanity name
      {"n/%E5%A2%99%E4%B8%BB", 0, ""},
      {"n/墙主", 0, ""},
      {"https://weibo.com/u/" + kUid, 0, ""},  // asked of the configured web base
      {"https://m.weibo.cn/profile/" + kUid, 0, ""},
      {"p/1008088f3e1b7a9c2d4e6f/super_index", 2, "topic page"},
      {"nosuchname", 2, "knows no user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove_all(dest());
    const std::string link = c.link.find("://") != std::string::npos ? c.link : profile(c.link);
    const Outcome o = walk(link);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(files(), expectedFiles(true, 1));
    } else {
      EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
      EXPECT_FALSE(fs::exists(dest() + "/新浪图片")) << "nothing is made for a refused link";
    }
  }
}

TEST_F(CliWall, SubAlbumChoiceSelectsWhatIsWalked) {
  struct Case {
    std::string query;
    int exitCode;
    std::set<std::string> files;
  };
  const std::vector<Case> cases = {
      {"?tabtype=album-1", 0, expectedFiles(false, 1)},
      {"?tabtype=album-%E5%A4%B4%E5%83%8F", 0, expectedFiles(false, 1)},  // its title
      {"?tabtype=album-all", 0, expectedFiles(false, 1)},
      {"?tabtype=album-2", 1, {}},  // the profile has one sub-album
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    fs::remove_all(dest());
    const Outcome o = walk(profile("u/" + kUid + c.query));
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_EQ(files(), c.files);
  }
}

TEST_F(CliWall, EveryEndFormOfTheCursorEndsTheWallAndEmptyPagesDoNot) {
  const std::vector<std::string> settings = {
      "endForm=missing",    "endForm=zero",
      "endForm=zerostring", "endForm=empty",
      "endForm=null",       "endForm=repeat",
      "endForm=nolist",     "endForm=zero&numberCursor=1",
      "emptyPages=2,3",     "emptyPages=1&numberCursor=1",
  };
  for (const std::string& setting : settings) {
    SCOPED_TRACE(setting);
    fs::remove_all(dest());
    replica_->setWall("reset=1&" + setting);
    replica_->clearRequests();
    const Outcome o = walk(profile());
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(files(), expectedFiles(true, 1));
    // The wall's pages and what the setting adds; never a page past the end.
    const int empty = setting.rfind("emptyPages=2,3", 0) == 0 ? 2
                      : setting.rfind("emptyPages=1", 0) == 0 ? 1
                                                              : 0;
    const int extra = setting == "endForm=nolist" ? 1 : 0;  // the answer without a list
    EXPECT_EQ(count("/ajax/profile/getImageWall"), kPages + empty + extra);
  }
}

TEST_F(CliWall, SessionsAndFaultsEndAsTheyShould) {
  struct Case {
    std::string wall;       // /_control/wall settings
    std::string faultPath;  // a wall fault, "" none
    std::string faultKind;
    int times;
    int exitCode;
    int minGuests, maxGuests;  // genvisitor2 asked this often
    std::string said;
  };
  const std::vector<Case> cases = {
      {"", "", "", 0, 0, 1, 1, ""},
      {"sessionCalls=3&sessionEnd=ok100", "", "", 0, 0, 2, 12, ""},
      {"sessionCalls=3&sessionEnd=redirect", "", "", 0, 0, 2, 12, ""},
      {"sessionCalls=1&sessionEnd=ok100", "", "", 0, 0, 5, 40, ""},
      {"sessionCalls=3&sessionEnd=login", "", "", 0, 1, 1, 1, "needs a login"},
      // The retries are spent (4 tries), then a fresh guest session clears it, once.
      {"", "/ajax/profile/getImageWall", "432", 5, 0, 2, 2, ""},
      {"", "/ajax/profile/getImageWall", "432", 8, 1, 2, 2, "HTTP 432"},
      {"", "/ajax/profile/getImageWall", "418", 3, 0, 1, 1, ""},
      {"", "/ajax/profile/getImageWall", "429", 2, 0, 1, 1, ""},
      {"", "/ajax/profile/getImageWall", "414", 3, 0, 1, 1, ""},
      {"", "/ajax/profile/getImageWall", "414", 4, 1, 1, 1, "HTTP 414"},
      {"", "/ajax/profile/getImageWall", "503", 3, 0, 1, 1, ""},
      {"", "/ajax/profile/getImageWall", "500", 4, 1, 1, 1, "HTTP 500"},
      {"", "/ajax/profile/getImageWall", "reset", 2, 0, 1, 1, ""},
      {"", "/ajax/statuses/show", "502", 2, 0, 1, 1, ""},
      {"", "/visitor/genvisitor2", "500", 4, 0, 1, 1, ""},  // the older flow makes one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wall + " " + c.faultPath + " " + c.faultKind + " x" + std::to_string(c.times));
    fs::remove_all(dest());
    fs::remove_all(home_.path() + "/data");  // no kept guest session
    replica_->setWall("reset=1&" + c.wall);
    if (!c.faultPath.empty()) replica_->setWallFault(c.faultPath, c.faultKind, c.times);
    replica_->clearRequests();
    const Outcome o = walk(profile());
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(files(), expectedFiles(true, 1));
    }
    if (!c.said.empty()) {
      EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    }
    if (c.faultPath == "/visitor/genvisitor2") {
      EXPECT_EQ(count("/visitor/visitor?a=incarnate"), 1);
    } else {
      EXPECT_GE(count("/visitor/genvisitor2"), c.minGuests);
      EXPECT_LE(count("/visitor/genvisitor2"), c.maxGuests);
    }
    replica_->setWallFault(c.faultPath.empty() ? "/none" : c.faultPath, "200", 0);
  }
}

TEST_F(CliWall, A418WaitsLongerThanTheBackoffBeforeItIsAskedAgain) {
  ::setenv("VELMORIN_BACKOFF_MS", "100", 1);  // waits in tenths of what they would be
  const struct {
    const char* kind;
    double least, most;  // the wait the retry notice says, in seconds
  } cases[] = {
      {"418", 0.4, 0.6},  // a random 4-6 s
      {"503", 0.0, 0.2},  // the back-off: 1 s with a quarter of jitter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::remove_all(dest());
    fs::remove_all(home_.path() + "/data");
    replica_->setWall("reset=1");
    replica_->setWallFault("/ajax/profile/getImageWall", c.kind, 1);
    const Outcome o = walk(profile());
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const std::string before = "; try 2 of 4 in ";
    const size_t at = o.err.find(before);
    ASSERT_NE(at, std::string::npos) << o.err;
    const double said = std::stod(o.err.substr(at + before.size()));
    EXPECT_GE(said, c.least) << o.err;
    EXPECT_LE(said, c.most) << o.err;
  }
}

TEST_F(CliWall, RequestsCarryTheLinesTheServiceWants) {
  replica_->setWall("xsrfRequired=1");
  const Outcome o = walk(profile());
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(files(), expectedFiles(true, 1));
  int api = 0, images = 0;
  for (const RecordedRequest& r : replica_->requests()) {
    SCOPED_TRACE(r.target);
    EXPECT_NE(r.header("User-Agent").find("Chrome/"), std::string::npos) << "a current browser's";
    if (r.target.rfind("/ajax/", 0) == 0) {
      ++api;
      EXPECT_EQ(r.header("Accept"), "application/json, text/plain, */*");
      EXPECT_EQ(r.header("X-Requested-With"), "XMLHttpRequest");
      if (r.target.rfind("/ajax/profile/info", 0) != 0) {
        EXPECT_EQ(r.header("Referer"), replica_->baseUrl() + "u/" + kUid);
      }
      EXPECT_NE(r.header("Cookie").find("SUB=_2AkGuest"), std::string::npos);
    } else if (r.target.rfind("/large/", 0) == 0 || r.target.rfind("/video/", 0) == 0) {
      ++images;
      EXPECT_EQ(r.header("Referer"), "https://weibo.com/");
      EXPECT_EQ(r.header("Cookie"), "") << "the image hosts get no session";
    }
  }
  // Every API call after the first carried the token the answer before it set: the replica
  // refuses any other, and every picture came.
  EXPECT_GE(api, 4);
  EXPECT_EQ(images, static_cast<int>(expectedFiles(true, 1).size()));
}

TEST_F(CliWall, AGuestSessionIsKeptForTheNextRunApartFromTheLogin) {
  ASSERT_EQ(walk(profile()).exitCode, 0);
  EXPECT_EQ(count("/visitor/genvisitor2"), 1);
  replica_->clearRequests();
  fs::remove_all(dest());
  const Outcome again = walk(profile());
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(count("/visitor/"), 0) << "the kept session is used";
  const std::string store = readFileOr(storeFile(), "");
  EXPECT_EQ(store.find("_2AkGuest"), std::string::npos) << "the guest is no login";
}

TEST_F(CliWall, ALoginIsUsedAsItIsAndNoGuestIsMade) {
  const std::string cookies = home_.path() + "/cookies.txt";
  std::ofstream(cookies) << "# Netscape HTTP Cookie File\n" << loginLine(4102444800);
  const Outcome o = walk(profile(), {"--cookies", cookies});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(files(), expectedFiles(true, 1));
  EXPECT_EQ(count("/visitor/"), 0);
  for (const RecordedRequest& r : replica_->requests()) {
    if (r.target.rfind("/ajax/", 0) == 0) {
      EXPECT_NE(
          r.header("Cookie").find(Replica::loginCookieName() + "=" + Replica::loginCookieValue()),
          std::string::npos);
    }
  }
}

TEST_F(CliWall, UpdateAsksOneWallPageAndNoImageOfAnUnchangedWall) {
  ASSERT_EQ(walk(profile(), {"--update"}).exitCode, 0);
  const std::set<std::string> first = files();
  EXPECT_EQ(first, expectedFiles(true, 1));
  replica_->clearRequests();
  const Outcome again = walk(profile(), {"--update"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(count("/ajax/profile/getImageWall"), 1);
  EXPECT_EQ(imageAsks(), 0);
  EXPECT_EQ(files(), first);
  for (const std::string& row : lines(again.out)) EXPECT_NE(row.find(kKept), std::string::npos);
  // Without --update the whole wall is asked, its files kept all the same.
  replica_->clearRequests();
  ASSERT_EQ(walk(profile()).exitCode, 0);
  EXPECT_EQ(count("/ajax/profile/getImageWall"), kPages);
  EXPECT_EQ(imageAsks(), 0);
}

// -g and -s walk the wall and its sub-album but ask no image and write nothing.
TEST_F(CliWall, DryRunsAskNoImageAndWriteNothing) {
  for (const char* option : {"-g", "-s"}) {
    SCOPED_TRACE(option);
    replica_->clearRequests();
    const Outcome o = walk(profile(), {option});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(imageAsks(), 0);
    EXPECT_EQ(count("/ajax/profile/getImageWall"), kPages);
    EXPECT_FALSE(fs::exists(dest())) << "something was written";
    std::set<std::string> named;  // the file names the addresses or rows end with
    for (const std::string& line : lines(o.out)) {
      const std::string name = line.substr(line.find_last_of('/') + 1);
      named.insert(name.substr(0, name.find('.')));
    }
    std::set<std::string> pids;
    for (const std::string& file : expectedFiles(true, 1))
      pids.insert(file.substr(0, file.find('.')));
    EXPECT_EQ(named, pids) << o.out;
  }
}

TEST_F(CliWall, FilesAreThePicturesWithTheirPostTimeAndVideosAsAsked) {
  ASSERT_EQ(walk(profile()).exitCode, 0);
  for (int n : {1, 5, 7, 11, 17}) {
    SCOPED_TRACE(n);
    const std::string file = folder() + "/" + Replica::wallPid(n) + "." + Replica::wallExtension(n);
    EXPECT_TRUE(readFileOr(file, "") == Replica::wallImage(n, true)) << file;
  }
  EXPECT_TRUE(readFileOr(folder() + "/" + Replica::wallPid(5) + ".mov", "") ==
              Replica::wallVideo(5));
  // A picture read through its post (a live photo) takes the post's time: the replica's
  // posts are 7 hours apart, back from 2025-10-17 09:15:11 UTC.
  struct stat info {};
  ASSERT_EQ(::stat((folder() + "/" + Replica::wallPid(5) + ".jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1760692511 - 5 * 7 * 3600);
  fs::remove_all(dest());
  ASSERT_EQ(walk(profile(), {"--no-videos"}).exitCode, 0);
  EXPECT_EQ(files(), expectedFiles(true, 1, false));
}

TEST_F(CliWall, AHiddenPostIsSaidOnceAndSkipped) {
  replica_->setWall("hidden=5&midOnlyEvery=0");
  const Outcome o = walk(profile());
  EXPECT_EQ(o.exitCode, 0) << o.err;
  std::set<std::string> expected = expectedFiles(true, 1);
  expected.erase(Replica::wallPid(5) + ".jpg");
  expected.erase(Replica::wallPid(5) + ".mov");
  EXPECT_EQ(files(), expected);
  const std::string said = "20112";
  const auto first = o.err.find(said);
  ASSERT_NE(first, std::string::npos) << o.err;
  EXPECT_EQ(o.err.find(said, first + 1), std::string::npos) << o.err;
}

// An image that stalls holds up neither the walk nor the other images: they come on other
// connections, and its row comes after theirs.
TEST_F(CliWall, AStalledImageHoldsUpNeitherTheWallNorTheOtherImages) {
  replica_->setWallFault("/large/" + Replica::wallPid(1) + ".jpg", "stall");
  const Outcome o = walk(profile());
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(files(), expectedFiles(true, 1));
  const std::vector<std::string> rows = lines(o.out);
  const auto rowOf = [&](int n) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].find(Replica::wallPid(n) + ".") != std::string::npos) return i;
    return rows.size();
  };
  ASSERT_LT(rowOf(1), rows.size());
  EXPECT_GT(rowOf(1), rowOf(2));
  EXPECT_GT(rowOf(1), rowOf(kPictures)) << "the last wall page was walked meanwhile";
}

// A small wall of plain pictures (1-4 on page 1, 5 a live photo, 6) and no sub-album.
class CliWallReach : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    ::setenv("VELMORIN_BACKOFF_MS", "1", 1);
    startWall({.wallPictures = 6, .wallPageSize = 4, .wallAlbums = 0});
  }
  void TearDown() override { ::unsetenv("VELMORIN_BACKOFF_MS"); }

  Outcome walk(std::vector<std::string> extra = {}) {
    extra.insert(extra.end(),
                 {"--sleep-request", "0", "--dest", dest(), replica_->baseUrl() + "u/" + kUid});
    return run(extra);
  }
  int posts() const {
    int n = 0;
    for (const auto& r : replica_->requests()) n += r.target.rfind("/ajax/statuses/show", 0) == 0;
    return n;
  }
};

// The end line says how far back the wall went; without a post read on the way, the last
// picture's post is asked once for it.
TEST_F(CliWallReach, TheEndSaysHowFarBackTheWallWent) {
  // The replica's posts are 7 hours apart, back from 2025-10-17 09:15:11 UTC: posts 5 and 6
  // are of 2025-10-15, post 4 of 2025-10-16, post 1 of 2025-10-17.
  const std::string wallPath = "/ajax/profile/getImageWall";
  const std::string went = "(the wall went back to a post of ";
  struct Case {
    std::string wall;  // /_control/wall settings beyond midOnlyEvery=0
    bool wallStops;    // wall page 2 answers 503 four times
    int postFaults;    // statuses/show answers 503 this often, once
    int postAfter;     // this many of its answers went through
    int exitCode;
    int posts;         // statuses/show asked
    std::string said;  // on stderr; "" when the wall's reach is not said
  };
  const std::vector<Case> cases = {
      // The live photo's post tells: no further call.
      {"", false, 0, 0, 0, 1, "the wall ended " + went + "2025-10-15)"},
      // Its post hidden: the last picture's post is asked.
      {"hidden=5", false, 0, 0, 0, 2, "the wall ended " + went + "2025-10-15)"},
      {"hidden=5,6", false, 0, 0, 0, 2, ""},
      {"hidden=5", false, 4, 1, 0, 5, ""},
      // A post that does not answer stops the walk: no further post is asked.
      {"", false, 4, 0, 1, 4, ""},
      {"", true, 0, 0, 1, 1,
       "the walk stopped: the wall answered HTTP 503 4 times " + went + "2025-10-16)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wall + (c.wallStops ? " wall stops" : "") + " post faults " +
                 std::to_string(c.postFaults));
    fs::remove_all(dest());
    replica_->setWall("reset=1&midOnlyEvery=0" + (c.wall.empty() ? "" : "&" + c.wall));
    if (c.wallStops) replica_->setWallFaultAfter(wallPath, "503", 4, 1);
    if (c.postFaults > 0)
      replica_->setWallFaultAfter("/ajax/statuses/show", "503", c.postFaults, c.postAfter);
    replica_->clearRequests();
    const Outcome o = walk();
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_EQ(posts(), c.posts);
    if (c.said.empty()) {
      EXPECT_EQ(o.err.find(went), std::string::npos) << o.err;
    } else {
      EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    }
  }
  // --update over an unchanged wall ends at its first page: it did not reach the wall's end,
  // and asks no post for it.
  replica_->setWall("reset=1&midOnlyEvery=0&hidden=5");
  fs::remove_all(dest());
  ASSERT_EQ(walk({"--update"}).exitCode, 0);
  replica_->clearRequests();
  const Outcome again = walk({"--update"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(posts(), 0);
  EXPECT_EQ(again.err.find(went), std::string::npos) << again.err;
}

}  // namespace
}  // namespace velmorin
