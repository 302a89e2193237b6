// The photo wall's answer readers over what the replica serves: every end form pages the
// whole wall once, posts give their pictures, and an ended session is told apart.
#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

#include "album/wall_answers.h"
#include "support/replica.h"

namespace velmorin::testing {
namespace {

// The login's cookie: the replica takes it as a session.
const httplib::Headers kSession = {
    {"Cookie", Replica::loginCookieName() + "=" + Replica::loginCookieValue()}};

// GET with the session cookie; an empty string when no response comes, so the readers see an empty
// body.
std::string body(httplib::Client& client, const std::string& target) {
  auto res = client.Get(target.c_str(), kSession);
  return res ? res->body : std::string();
}

TEST(WallAnswersOverReplica, EveryEndFormPagesTheWholeWallOnce) {
  // Each setting changes how the replica marks the wall's last page, and each must still give all
  // 33 items exactly once.
  const std::string settings[] = {"endForm=zerostring",
                                  "endForm=missing",
                                  "endForm=zero",
                                  "endForm=empty",
                                  "endForm=null",
                                  "endForm=repeat",
                                  "endForm=repeat&numberCursor=1",
                                  "endForm=nolist&numberCursor=1",
                                  "emptyPages=1,3&endForm=missing"};
  Replica::Options options;
  // 33 pictures in pages of 10 make four pages with items; the emptyPages setting adds pages with
  // none.
  options.wallPictures = 33;
  options.wallPageSize = 10;
  Replica replica(options);
  httplib::Client client("http://127.0.0.1:" + std::to_string(replica.port()));
  for (const std::string& setting : settings) {
    SCOPED_TRACE(setting);
    // reset=1 comes first so the previous setting does not carry over.
    replica.setWall("reset=1&" + setting);
    std::vector<std::string> mids;
    std::set<std::string> pids;
    // Paging starts from cursor "0"; each page's `nextCursor` becomes the next `sinceid`, encoded
    // as a query value.
    std::string cursor = "0";
    int calls = 0;
    // 20 calls bound the loop if the end is never reported, and EXPECT_LT below then flags it.
    for (bool ended = false; !ended && calls < 20; ++calls) {
      const WallPage page = readWallPage(
          body(client, "/ajax/profile/getImageWall?uid=1234567890&sinceid=" +
                           httplib::detail::encode_query_param(cursor)),
          cursor);
      ASSERT_EQ(page.state, AnswerState::ok);
      for (const WallItem& item : page.items) {
        mids.push_back(item.mid);
        if (!item.pid.empty()) pids.insert(item.pid);
      }
      ended = page.ended;
      cursor = page.nextCursor;
    }
    EXPECT_LT(calls, 20);
    // `mids` is a vector, so a page served twice would push the count past 33; `pids` is a set and
    // would hide that.
    ASSERT_EQ(mids.size(), 33u);
    EXPECT_EQ(mids.back(), Replica::wallMid(33));
    EXPECT_EQ(pids.size(), 33u - 2u);  // 13 and 26 carry only their mid
  }
}

TEST(WallAnswersOverReplica, PostsGiveTheirPicturesTimesAndStates) {
  Replica replica;
  httplib::Client client("http://127.0.0.1:" + std::to_string(replica.port()));
  const std::string show = "/ajax/statuses/show?id=";
  const PostAnswer live = readPostAnswer(body(client, show + Replica::wallMid(5)));
  ASSERT_EQ(live.state, AnswerState::ok);
  ASSERT_EQ(live.pictures.size(), 1u);
  EXPECT_EQ(live.pictures[0].kind, PictureKind::livePhoto);
  EXPECT_NE(live.pictures[0].video.find("/video/" + Replica::wallPid(5) + ".mov?"),
            std::string::npos);
  EXPECT_EQ(live.pictures[0].original, replica.url("/large/" + Replica::wallPid(5) + ".jpg"));
  // Picture 5's post: 2025-10-17 17:15:11 +0800 less 5 × 7 hours.
  using namespace std::chrono;
  ASSERT_TRUE(live.createdAt);
  // 9h 15min 11s is 17:15:11 at +0800 given in UTC, and 35h is 5 × 7 hours.
  EXPECT_EQ(*live.createdAt, sys_days(year(2025) / 10 / 17) + 9h + 15min + 11s - 35h);

  const PostAnswer pair = readPostAnswer(body(client, show + Replica::wallMid(17)));
  ASSERT_EQ(pair.pictures.size(), 2u);
  EXPECT_EQ(pair.pictures[1].pid, Replica::wallPid(18));
  EXPECT_EQ(pictureExtension(pair.pictures[0].pid), "");  // picture 17's id names no format
  const PostAnswer gif = readPostAnswer(body(client, show + Replica::wallMid(7)));
  ASSERT_EQ(gif.pictures.size(), 1u);
  EXPECT_EQ(gif.pictures[0].kind, PictureKind::gif);
  EXPECT_EQ(pictureExtension(gif.pictures[0].pid), "gif");

  // Post 5 is now read as hidden.
  replica.setWall("hidden=5");
  EXPECT_EQ(readPostAnswer(body(client, show + Replica::wallMid(5))).state, AnswerState::hidden);
  // With sessionCalls=1 the first call answers, and the post and wall calls after it report an
  // ended session.
  replica.setWall("reset=1&sessionCalls=1");
  EXPECT_EQ(readPostAnswer(body(client, show + Replica::wallMid(1))).state, AnswerState::ok);
  EXPECT_EQ(readPostAnswer(body(client, show + Replica::wallMid(1))).state,
            AnswerState::sessionEnded);
  EXPECT_EQ(
      readWallPage(body(client, "/ajax/profile/getImageWall?uid=1234567890&sinceid=0"), "0").state,
      AnswerState::sessionEnded);
}

}  // namespace
}  // namespace velmorin::testing
