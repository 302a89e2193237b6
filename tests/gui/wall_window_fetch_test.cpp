// The desktop program's photo wall walk fetches its images on up to four connections to the
// image host while the walk goes on with the API, one row per picture; a walk the service
// stops giving pages of says in its stop row how far back the wall went, reading the post of
// the last picture it saw when no post told it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "album/wall_walk.h"
#include "support/raw_server.h"
#include "wall_window_fixture.h"

namespace velmorin {
namespace {

using testing::cell;
using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;
using testing::Replica;

// An image host that serves the replica's wall pictures by their ids, holds each answer
// until as many requests as the walk may have open are open (or a moment passed), and counts
// the most that were open at once.
class HoldingImageHost {
 public:
  explicit HoldingImageHost(int pictures)
      : pictures_(pictures), server_([this](const RawRequest& request, RawConnection& connection) {
          serve(request, connection);
        }) {}

  std::string base() const { return server_.url("/"); }
  int peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
  }
  std::vector<RawRequest> requests() const { return server_.requests(); }

 private:
  void serve(const RawRequest& request, RawConnection& connection) {
    {
      std::unique_lock lock(mutex_);
      peak_ = std::max(peak_, ++open_);
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::milliseconds(500),
                        [this] { return peak_ >= kWallImageConnections; });
    }
    std::string body;
    for (int n = 1; n <= pictures_; ++n)
      if (request.target == "/large/" + Replica::wallPid(n) + "." + Replica::wallExtension(n))
        body = Replica::wallImage(n, true);
    connection.send(body.empty() ? testing::answer(404, "no such picture")
                                 : testing::answer(200, body, {{"Content-Type", "image/jpeg"}}));
    std::lock_guard lock(mutex_);
    --open_;
  }

  const int pictures_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int open_ = 0;
  int peak_ = 0;
  RawServer server_;
};

using WallWindowFetches = testing::WallWindowFixture;

TEST_F(WallWindowFetches, ImagesComeOnUpToFourConnectionsAtOnce) {
  HoldingImageHost images(kPictures);
  ::setenv("VELMORIN_IMAGE_BASE", images.base().c_str(), 1);
  ASSERT_TRUE(walk(profileLink()));
  // Pictures 1-4 and 6 name only their ids: they come from the image base. Picture 5 (a live
  // photo) and its video come from where its post names them, the replica.
  const std::vector<RawRequest> asked = images.requests();
  ASSERT_EQ(asked.size(), 5u);
  for (const RawRequest& request : asked) {
    SCOPED_TRACE(request.target);
    EXPECT_EQ(request.header("Referer"), "https://weibo.com/");
  }
  EXPECT_EQ(images.peak(), kWallImageConnections);
  QTableWidget* list = window_->photoList();
  ASSERT_EQ(list->rowCount(), kPictures + 1);
  for (int row = 0; row < list->rowCount(); ++row)
    EXPECT_EQ(cell(list, row, 2), "下载成功") << cell(list, row, 1);
}

TEST_F(WallWindowFetches, AWallThatStopsSaysHowFarBackItWent) {
  // The replica's posts are 7 hours apart, back from 2025-10-17 09:15:11 UTC: post 4 is of
  // 2025-10-16, post 1 of 2025-10-17. Wall page 1 holds pictures 1-4.
  const std::string wallPath = "/ajax/profile/getImageWall";
  const std::string postPath = "/ajax/statuses/show";
  const std::string stopped = "the wall answered HTTP 503 4 times";
  struct Case {
    std::string wall;     // /_control/wall settings beyond midOnlyEvery=0
    bool wallStops;       // wall page 2 answers 503 four times
    int postFaults;       // statuses/show answers 503 this often
    int posts;            // statuses/show asked
    std::string stopRow;  // the stop row's reason; "" when the walk goes through
  };
  const std::vector<Case> cases = {
      {"", true, 0, 1, stopped + " (the wall went back to a post of 2025-10-16)"},
      // The last picture's post is hidden, or does not answer: no date, the same stop.
      {"hidden=4", true, 0, 1, stopped},
      {"", true, 4, 4, stopped},
      // A wall that ends as it should shows no end row here: no post is asked for it.
      {"hidden=5", false, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wall + (c.wallStops ? " wall stops" : "") + " post faults " +
                 std::to_string(c.postFaults));
    std::error_code ignored;
    std::filesystem::remove_all(home_.path() + "/velmorin", ignored);
    window_->photoList()->setRowCount(0);
    replica_.setWall("reset=1&midOnlyEvery=0" + (c.wall.empty() ? "" : "&" + c.wall));
    if (c.wallStops) replica_.setWallFaultAfter(wallPath, "503", 4, 1);
    if (c.postFaults > 0) replica_.setWallFault(postPath, "503", c.postFaults);
    replica_.clearRequests();
    ASSERT_TRUE(walk(profileLink()));
    int posts = 0;
    for (const testing::RecordedRequest& r : replica_.requests())
      if (r.target.rfind(postPath, 0) == 0) ++posts;
    EXPECT_EQ(posts, c.posts);
    QTableWidget* list = window_->photoList();
    ASSERT_GT(list->rowCount(), 0);
    const int last = list->rowCount() - 1;
    if (c.stopRow.empty()) {
      for (int row = 0; row <= last; ++row) EXPECT_EQ(cell(list, row, 2), "下载成功");
      continue;
    }
    EXPECT_EQ(cell(list, last, 1), profileLink());
    EXPECT_EQ(cell(list, last, 2), "下载失败：" + c.stopRow);
    EXPECT_EQ(list->item(last, 2)->toolTip().toStdString(), c.stopRow);
    EXPECT_EQ(last, 4) << "pictures 1-4, then the stop row";
  }
}

}  // namespace
}  // namespace velmorin
