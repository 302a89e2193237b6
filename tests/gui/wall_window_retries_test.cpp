// The desktop program's photo wall walk paces and retries its API calls as velmorin-cli does:
// a random 1-2 s before each call, passing failures asked again after a back-off (a 418
// after 4-6 s), a 432 clears with a fresh guest session once; a walk that stops early says
// why in its row. An old album link keeps its single try of every request.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "support/saved_variable.h"
#include "wall_window_fixture.h"

namespace velmorin {
namespace {

using testing::cell;
using testing::HostEvent;
using testing::RecordedRequest;
using testing::Replica;

constexpr int kBackoffMs = 10;  // VELMORIN_BACKOFF_MS: the back-off's base in these tests
constexpr int kTries = 4;       // one try and the desktop's 3 retries
const std::string kFailed = "下载失败";

class WallWindowRetries : public testing::WallWindowFixture {
 protected:
  void SetUp() override {
    ::setenv("VELMORIN_BACKOFF_MS", std::to_string(kBackoffMs).c_str(), 1);
    WallWindowFixture::SetUp();
  }

  // Starts the next walk afresh: no kept guest session, no rows, no files, nothing recorded.
  void reset() {
    std::error_code ignored;
    std::filesystem::remove_all(home_.path() + "/velmorin", ignored);
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored))
      std::filesystem::remove_all(entry.path(), ignored);
    window_->photoList()->setRowCount(0);
    replica_.clearRequests();
    walks_.clearEvents();
  }

  int asked(const std::string& path) const {
    int n = 0;
    for (const RecordedRequest& r : replica_.requests())
      if (r.target.substr(0, r.target.find('?')) == path) ++n;
    return n;
  }

  // The rows as "status" texts, in order.
  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    QTableWidget* list = window_->photoList();
    out.reserve(static_cast<size_t>(list->rowCount()));
    for (int row = 0; row < list->rowCount(); ++row) out.push_back(cell(list, row, 2));
    return out;
  }

  testing::SavedVariable backoff_{"VELMORIN_BACKOFF_MS"};
};

bool isApi(const HostEvent& e) { return e.page.find("/ajax/") != std::string::npos; }

TEST_F(WallWindowRetries, EveryApiCallWaitsARandomOneToTwoSecondsFirst) {
  ASSERT_TRUE(walk(profileLink()));
  const std::vector<HostEvent> events = walks_.events();
  int calls = 0;
  std::set<int> drawn;
  for (size_t i = 0; i < events.size(); ++i) {
    if (!isApi(events[i])) continue;
    SCOPED_TRACE(events[i].page);
    ++calls;
    ASSERT_GT(i, 0u);
    const HostEvent& before = events[i - 1];
    EXPECT_TRUE(before.page.empty()) << "asked right after " << before.page;
    EXPECT_GE(before.pauseMs, 1000);
    EXPECT_LE(before.pauseMs, 2000);
    drawn.insert(before.pauseMs);
  }
  // Every call the replica saw came through the paced path.
  int api = 0;
  for (const RecordedRequest& r : replica_.requests())
    if (r.target.rfind("/ajax/", 0) == 0) ++api;
  EXPECT_EQ(calls, api);
  ASSERT_GE(calls, 3);
  EXPECT_GT(drawn.size(), 1u) << "drawn anew for each call";
  for (const std::string& status : statuses()) EXPECT_EQ(status, "下载成功");
}

TEST_F(WallWindowRetries, FaultsOfTheApiEndAsTheyShould) {
  const std::string wallPath = "/ajax/profile/getImageWall";
  struct Case {
    std::string wall;  // /_control/wall settings
    std::string faultPath;
    std::string kind;
    int times;
    int extraWallCalls;   // getImageWall asked beyond the clean walk's pages
    int guests;           // guest sessions made (genvisitor2)
    int leastMs, mostMs;  // the wait after the first faulted answer; -1: not looked at
    std::string stop;     // the stop row's reason; "" the walk goes through
  };
  const int b = kBackoffMs;
  const std::vector<Case> cases = {
      {"", "", "", 0, 0, 1, -1, -1, ""},
      {"", wallPath, "503", 1, 1, 1, b * 3 / 4, b * 5 / 4, ""},
      {"", wallPath, "500", 2, 2, 1, b * 3 / 4, b * 5 / 4, ""},
      {"", wallPath, "429", 2, 2, 1, b * 3 / 4, b * 5 / 4, ""},
      // The service's "too many requests" waits 4-6 times the base, not the back-off.
      {"", wallPath, "418", 1, 1, 1, b * 4, b * 6, ""},
      {"", wallPath, "414", 1, 1, 1, b * 3 / 4, b * 5 / 4, ""},
      {"", "/ajax/statuses/show", "502", 1, 0, 1, b * 3 / 4, b * 5 / 4, ""},
      // A reset is asked again by the transfer itself, before any policy sees it.
      {"", wallPath, "reset", 1, 1, 1, -1, -1, ""},
      // The retries spent on one guest session, a fresh one clears it: renewed once.
      {"", wallPath, "432", kTries, kTries, 2, b * 3 / 4, b * 5 / 4, ""},
      {"", wallPath, "432", 2 * kTries, 2 * kTries - 1, 2, -1, -1,
       "the wall answered HTTP 432 4 times"},
      {"", wallPath, "503", kTries, kTries - 1, 1, -1, -1, "the wall answered HTTP 503 4 times"},
      {"sessionCalls=1&sessionEnd=login", "", "", 0, 0, 1, -1, -1,
       "this album needs a login: log in first"},
  };
  int cleanWallCalls = 0;
  int cleanRows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wall + " " + c.faultPath + " " + c.kind + " x" + std::to_string(c.times));
    reset();
    replica_.setWall("reset=1&" + c.wall);
    if (!c.faultPath.empty()) replica_.setWallFault(c.faultPath, c.kind, c.times);
    ASSERT_TRUE(walk(profileLink()));
    const std::vector<std::string> rows = statuses();
    if (c.faultPath.empty() && c.wall.empty()) {
      cleanWallCalls = asked(wallPath);
      cleanRows = static_cast<int>(rows.size());
      ASSERT_GT(cleanWallCalls, 1);
    }
    if (c.stop.empty()) {
      EXPECT_EQ(asked(wallPath), cleanWallCalls + c.extraWallCalls);
      EXPECT_EQ(static_cast<int>(rows.size()), cleanRows);
      for (const std::string& status : rows) EXPECT_EQ(status, "下载成功");
    } else {
      if (c.extraWallCalls > 0) {
        EXPECT_EQ(asked(wallPath), 1 + c.extraWallCalls);
      }
      // One failed row, the last: the link, and why the walk stopped.
      ASSERT_FALSE(rows.empty());
      QTableWidget* list = window_->photoList();
      const int last = list->rowCount() - 1;
      EXPECT_EQ(cell(list, last, 1), profileLink());
      EXPECT_EQ(rows.back(), kFailed + "：" + c.stop);
      EXPECT_EQ(list->item(last, 2)->toolTip().toStdString(), c.stop);
      for (int row = 0; row < last; ++row) EXPECT_EQ(rows[row], "下载成功") << row;
    }
    EXPECT_EQ(asked("/visitor/genvisitor2"), c.guests);
    if (c.leastMs >= 0) {
      // The first faulted answer, then its wait before the call is asked again.
      const std::vector<HostEvent> events = walks_.events();
      size_t at = 0;
      while (at < events.size() &&
             !(isApi(events[at]) && events[at].page.find(c.faultPath) != std::string::npos &&
               events[at].status != 200))
        ++at;
      ASSERT_LT(at + 1, events.size());
      EXPECT_GE(events[at + 1].pauseMs, c.leastMs);
      EXPECT_LE(events[at + 1].pauseMs, c.mostMs);
    }
  }
}

TEST_F(WallWindowRetries, GuestSessionRequestsArePacedAndAskedAgain) {
  const std::string generate = "/visitor/genvisitor2";
  const std::string visitor = "/visitor/visitor";  // crossdomain (and the older incarnate)
  struct Case {
    std::string path;
    std::string kind;
    int times;
    int generates, visits, olderFlow;  // genvisitor2, /visitor/visitor, genvisitor asked
  };
  const std::vector<Case> cases = {
      {"", "", 0, 1, 1, 0},
      {generate, "432", 1, 2, 1, 0},
      {generate, "503", 2, 3, 1, 0},
      {generate, "414", 1, 2, 1, 0},
      {generate, "418", 1, 2, 1, 0},
      {generate, "429", 1, 2, 1, 0},
      {visitor, "503", 1, 1, 2, 0},
      {visitor, "432", 2, 1, 3, 0},
      {visitor, "500", 1, 1, 2, 0},
      // The retries spent: the older flow makes the session.
      {generate, "503", kTries, kTries, 1, 1},
  };
  size_t cleanRows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.kind + " x" + std::to_string(c.times));
    reset();
    replica_.setWall("reset=1");
    if (!c.path.empty()) replica_.setWallFault(c.path, c.kind, c.times);
    ASSERT_TRUE(walk(profileLink()));
    EXPECT_EQ(asked(generate), c.generates);
    EXPECT_EQ(asked(visitor), c.visits);
    EXPECT_EQ(asked("/visitor/genvisitor"), c.olderFlow);
    const std::vector<std::string> rows = statuses();
    if (c.path.empty()) cleanRows = rows.size();
    EXPECT_EQ(rows.size(), cleanRows);
    for (const std::string& status : rows) EXPECT_EQ(status, "下载成功");
    // Every request of the guest flow waited first: the first one 1-2 s, as an API call.
    const std::vector<HostEvent> events = walks_.events();
    int guestPages = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].page.find("/visitor/") == std::string::npos) continue;
      SCOPED_TRACE(events[i].page);
      ASSERT_GT(i, 0u);
      EXPECT_GE(events[i - 1].pauseMs, 0) << "asked right after " << events[i - 1].page;
      if (guestPages++ == 0) {
        EXPECT_GE(events[i - 1].pauseMs, 1000);
        EXPECT_LE(events[i - 1].pauseMs, 2000);
      }
    }
    EXPECT_EQ(guestPages, c.generates + c.visits + c.olderFlow);
  }
}

TEST_F(WallWindowRetries, AnOldAlbumLinkTriesAFailingRequestOnce) {
  const std::string largePage = "/" + Replica::Options().uid + "//wbphotos/large/photo_id/" +
                                std::to_string(Replica::photoId(2)) + "/album_id/" +
                                Replica::Options().albumId;
  const struct {
    std::string path;
    std::string kind;
  } cases[] = {
      {"/photos/get_all", "503"}, {"/large/3.jpg", "503"}, {"/large/3.jpg", "418"},
      {"/large/3.jpg", "429"},    {largePage, "432"},      {"/large/4.jpg", "500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.kind);
    reset();
    replica_.clearFaults();
    replica_.setFault(c.path, c.kind);
    ASSERT_TRUE(walk(replica_.albumLink()));
    std::multiset<std::string> targets;
    for (const RecordedRequest& r : replica_.requests()) {
      EXPECT_EQ(r.target.rfind("/ajax/", 0), std::string::npos) << r.target;
      targets.insert(r.target);
    }
    EXPECT_GE(asked(c.path), 1);
    for (const std::string& target : targets) EXPECT_EQ(targets.count(target), 1u) << target;
    // The old walk's rows keep their fixed words.
    for (const std::string& status : statuses())
      EXPECT_TRUE(status == "下载成功" || status == kFailed) << status;
  }
  replica_.clearFaults();
}

}  // namespace
}  // namespace velmorin
