// The photo wall's answers as the service writes them: paging and its end forms, sub-albums,
// posts with their pictures and time, the answers that are not a page, and the picture-id
// rules of the image hosts.
#include "album/wall_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace velmorin {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

// Six entries: a still, a gif, a live photo, one with only a mid, a year marker and a bare number;
// only the first four become items.
const std::string kItems =
    R"([{"pid":"006Ab1Cdly1h2ryfa8k0kj30u01hc4qp","mid":"4789000000000001","type":"pic"},)"
    R"({"pid":"006Ab1Cdly1h2ryfa8k0kg30u01hc4qp","mid":"4789000000000002","type":"gif"},)"
    R"({"pid":"006Ab1Cdly1h2ryfa8k0kj30u01hc4qq","mid":"4789000000000003","type":"livephoto"},)"
    R"({"mid":"4789000000000004"},{"timeline_year":2021},7])";

// Builds an ok answer whose data holds the list, with sinceIdMember placed before it when not
// empty; wall("") gives an answer with no since_id at all.
std::string wall(const std::string& sinceIdMember, const std::string& list = kItems) {
  std::string data = "\"list\":" + list;
  if (!sinceIdMember.empty()) data = sinceIdMember + "," + data;
  return R"({"ok":1,"data":{)" + data + "}}";
}

// The kind follows the entry's type; a live photo or an entry without a pid needs its post
// fetched, while a still or a gif can be taken from its pid alone.
TEST(WallPage, ReadsItemsInOrderWithTheirKinds) {
  const WallPage page = readWallPage(wall(R"("since_id":"4957000000000001_1")"), "0");
  EXPECT_EQ(page.state, AnswerState::ok);
  ASSERT_EQ(page.items.size(), 4u);
  EXPECT_EQ(page.items[0].pid, "006Ab1Cdly1h2ryfa8k0kj30u01hc4qp");
  EXPECT_EQ(page.items[0].mid, "4789000000000001");
  EXPECT_EQ(page.items[0].kind, PictureKind::still);
  EXPECT_FALSE(page.items[0].needsPost());
  EXPECT_EQ(page.items[1].kind, PictureKind::gif);
  EXPECT_FALSE(page.items[1].needsPost());
  EXPECT_EQ(page.items[2].kind, PictureKind::livePhoto);
  EXPECT_TRUE(page.items[2].needsPost());
  EXPECT_EQ(page.items[3].pid, "");
  EXPECT_EQ(page.items[3].mid, "4789000000000004");
  EXPECT_TRUE(page.items[3].needsPost());
  EXPECT_EQ(page.nextCursor, "4957000000000001_1");
  EXPECT_FALSE(page.ended);
}

// The returned since_id is compared with the cursor sent: the page ends when since_id is missing,
// 0 as number or text, empty, null or equal to the sent cursor, or when list is missing or not an
// array. A new cursor with an empty list does not end it, and a numeric since_id comes back as its
// decimal text.
TEST(WallPage, EndsOnEveryEndFormAndOnlyThere) {
  struct Case {
    const char* name;
    std::string body;
    std::string sent;
    bool ended;
    std::string next;
  };
  const Case cases[] = {
      {"string cursor", wall(R"("since_id":"4957_1")"), "0", false, "4957_1"},
      {"number cursor", wall(R"("since_id":4957000000000001)"), "0", false, "4957000000000001"},
      {"empty list, live cursor", wall(R"("since_id":"4957_2")", "[]"), "4957_1", false, "4957_2"},
      {"since_id missing", wall(""), "4957_1", true, ""},
      {"since_id 0", wall(R"("since_id":0)"), "4957_1", true, "0"},
      {"since_id \"0\"", wall(R"("since_id":"0")"), "4957_1", true, "0"},
      {"since_id \"\"", wall(R"("since_id":"")"), "4957_1", true, ""},
      {"since_id null", wall(R"("since_id":null)"), "4957_1", true, ""},
      {"cursor repeated", wall(R"("since_id":"4957_1")"), "4957_1", true, "4957_1"},
      {"number cursor repeated", wall(R"("since_id":4957)"), "4957", true, "4957"},
      {"list missing", R"({"ok":1,"data":{"since_id":"4957_2"}})", "4957_1", true, "4957_2"},
      {"list not a list", R"({"ok":1,"data":{"since_id":"4957_2","list":{}}})", "4957_1", true,
       "4957_2"},
  };
  // Every row here is still an ok answer; ending is kept apart from the state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WallPage page = readWallPage(c.body, c.sent);
    EXPECT_EQ(page.state, AnswerState::ok);
    EXPECT_EQ(page.ended, c.ended);
    EXPECT_EQ(page.nextCursor, c.next);
  }
}

// ok -100 means the session ended; ok 0, a missing ok or missing data is refused; anything that is
// not a JSON object, HTML, a cut body, an empty body and an array among them, is notJson.
TEST(WallPage, AnswersThatAreNotAPageEndIt) {
  struct Case {
    const char* name;
    std::string body;
    AnswerState state;
  };
  const Case cases[] = {
      {"session ended", R"({"ok":-100,"url":"https://weibo.com/login.php?url=x"})",
       AnswerState::sessionEnded},
      {"refused", R"({"ok":0,"msg":"error"})", AnswerState::refused},
      {"no ok", R"({"data":{"list":[],"since_id":"1"}})", AnswerState::refused},
      {"no data", R"({"ok":1})", AnswerState::refused},
      {"html page", "<!DOCTYPE html><html><body>visitor</body></html>", AnswerState::notJson},
      {"cut answer", wall(R"("since_id":"4957_1")").substr(0, 60), AnswerState::notJson},
      {"empty", "", AnswerState::notJson},
      {"json list", "[1,2]", AnswerState::notJson},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WallPage page = readWallPage(c.body, "0");
    EXPECT_EQ(page.state, c.state);
    // Each of these answers is also marked ended, so a loop that looks only at ended still stops
    // on them.
    EXPECT_TRUE(page.ended);
    EXPECT_TRUE(page.items.empty());
  }
}

// Each containerid is percent-decoded exactly once: the escaped title becomes 头像, while "%2520"
// becomes "%20" and not a space. An entry without containerid is dropped, so three entries give
// two albums.
TEST(WallPage, ReadsTheSubAlbumsWithTheirContainerDecodedOnce) {
  const std::string body =
      R"({"ok":1,"data":{"since_id":"1_1","list":[],"album_list":[)"
      R"({"containerid":"2318262142058927_-_pc_profile_album_-_photo_-_avatar_-_35046512_-_%E5%A4%B4%E5%83%8F",)"
      R"("pic":"https://wx1.sinaimg.cn/webp720/x.jpg","pic_title":"头像"},)"
      R"({"containerid":"231826_-_a%2520b","pic_title":"two"},{"pic_title":"no id"}]}})";
  const WallPage page = readWallPage(body, "0");
  ASSERT_EQ(page.albums.size(), 2u);
  EXPECT_EQ(page.albums[0].containerId,
            "2318262142058927_-_pc_profile_album_-_photo_-_avatar_-_35046512_-_头像");
  EXPECT_EQ(page.albums[0].title, "头像");
  EXPECT_EQ(page.albums[1].containerId, "231826_-_a%20b");
  // The page goes on because since_id "1_1" differs from the sent "0", though its list is empty.
  EXPECT_FALSE(page.ended);
}

// Five pic_ids but only four pic_infos; widths and heights come as numbers and as text, and the
// fourth picture has only an "original" rendition.
const std::string kPost = R"({"ok":1,"id":4789000000000001,"mid":"4789000000000001",
  "mblogid":"Ab12Cd34","created_at":"Fri Oct 17 17:15:11 +0800 2025",
  "user":{"idstr":"1758989602","screen_name":"x"},
  "pic_ids":["006Ab1Cdly1h2ryfa8k0kj30u01hc4qp","006Ab1Cdly1h2ryfa8k0kg30u01hc4qp",
             "006Ab1Cdly1h2ryfa8k0kj30u01hc4qq","006Ab1Cdly1h2ryfa8k0kp30u01hc4qr",
             "006Ab1Cdly1h2ryfa8k0kj30u01hc4qs"],
  "pic_infos":{
   "006Ab1Cdly1h2ryfa8k0kj30u01hc4qp":{"type":"pic",
     "thumbnail":{"url":"https://wx2.sinaimg.cn/wap180/006Ab1Cdly1h2ryfa8k0kj30u01hc4qp.jpg","width":180,"height":"240"},
     "largest":{"url":"https://wx2.sinaimg.cn/large/006Ab1Cdly1h2ryfa8k0kj30u01hc4qp.jpg","width":"1080","height":1440}},
   "006Ab1Cdly1h2ryfa8k0kg30u01hc4qp":{"type":"gif",
     "largest":{"url":"https://wx3.sinaimg.cn/large/006Ab1Cdly1h2ryfa8k0kg30u01hc4qp.gif"},
     "video":"https://g.us.sinaimg.cn/o0/abc.mp4?label=gif_mp4"},
   "006Ab1Cdly1h2ryfa8k0kj30u01hc4qq":{"type":"livephoto",
     "largest":{"url":"https://wx4.sinaimg.cn/large/006Ab1Cdly1h2ryfa8k0kj30u01hc4qq.jpg"},
     "video":"https://livephoto.us.sinaimg.cn/000abc.mov?Expires=1&ssig=x%2By"},
   "006Ab1Cdly1h2ryfa8k0kp30u01hc4qr":{"type":"pic",
     "original":{"url":"https://wx1.sinaimg.cn/orj1080/006Ab1Cdly1h2ryfa8k0kp30u01hc4qr.png"}}}})";

// Pictures follow pic_ids order, and created_at 17:15:11 at +0800 is read as 09:15:11 UTC.
TEST(PostAnswer, ReadsPicturesInOrderWithOriginalsVideosAndTime) {
  const PostAnswer post = readPostAnswer(kPost);
  ASSERT_EQ(post.state, AnswerState::ok);
  EXPECT_EQ(post.mid, "4789000000000001");
  ASSERT_TRUE(post.createdAt);
  EXPECT_EQ(*post.createdAt, sys_days(std::chrono::year(2025) / 10 / 17) + 9h + 15min + 11s);
  ASSERT_EQ(post.pictures.size(), 5u);
  EXPECT_EQ(post.pictures[0].original,
            "https://wx2.sinaimg.cn/large/006Ab1Cdly1h2ryfa8k0kj30u01hc4qp.jpg");
  EXPECT_EQ(post.pictures[0].kind, PictureKind::still);
  EXPECT_EQ(post.pictures[0].video, "");
  EXPECT_EQ(post.pictures[1].kind, PictureKind::gif);
  EXPECT_EQ(post.pictures[1].video, "https://g.us.sinaimg.cn/o0/abc.mp4?label=gif_mp4");
  EXPECT_EQ(post.pictures[2].kind, PictureKind::livePhoto);
  EXPECT_EQ(post.pictures[2].video,
            "https://livephoto.us.sinaimg.cn/000abc.mov?Expires=1&ssig=x%2By");
  // Without "largest", another rendition turned into the original.
  EXPECT_EQ(post.pictures[3].original,
            "https://wx1.sinaimg.cn/large/006Ab1Cdly1h2ryfa8k0kp30u01hc4qr.png");
  // A picture the answer does not describe is still named: its address comes from its id.
  EXPECT_EQ(post.pictures[4].pid, "006Ab1Cdly1h2ryfa8k0kj30u01hc4qs");
  // The fifth id has no pic_infos entry, so it is listed with an empty original.
  EXPECT_EQ(post.pictures[4].original, "");
}

// ok 0 is hidden only with error_code 20112, as number or text; another code is refused, ok -100
// ends the session and an unparsable body is notJson. None gives pictures.
TEST(PostAnswer, TellsHiddenEndedAndBrokenAnswersApart) {
  struct Case {
    const char* name;
    std::string body;
    AnswerState state;
  };
  const Case cases[] = {
      {"hidden", R"({"ok":0,"message":"暂无查看权限","error_code":20112})", AnswerState::hidden},
      {"hidden, number as text", R"({"ok":0,"error_code":"20112"})", AnswerState::hidden},
      {"session ended", R"({"ok":-100,"url":"https://weibo.com/login.php"})",
       AnswerState::sessionEnded},
      {"other error", R"({"ok":0,"error_code":20101})", AnswerState::refused},
      {"html", "<html>login</html>", AnswerState::notJson},
      {"cut", kPost.substr(0, kPost.size() / 2), AnswerState::notJson},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PostAnswer post = readPostAnswer(c.body);
    EXPECT_EQ(post.state, c.state);
    EXPECT_TRUE(post.pictures.empty());
  }
}

// The offset is taken off to reach UTC: 07:30 at +0800 on 1 January 2015 becomes 23:30 on 31
// December 2014, and 01:00 at -0530 becomes 06:30. 29 February 2020 is accepted; 30 February, an
// unknown month, hour 25, an unsigned offset, trailing words, another layout and empty text give
// no time.
TEST(PostTime, ReadsTheServiceFormWithItsOffset) {
  using std::chrono::year;
  struct Case {
    const char* text;
    std::optional<std::chrono::sys_seconds> time;
  };
  const Case cases[] = {
      {"Fri Oct 17 17:15:11 +0800 2025", sys_days(year(2025) / 10 / 17) + 9h + 15min + 11s},
      {"Thu Jan 01 07:30:00 +0800 2015", sys_days(year(2014) / 12 / 31) + 23h + 30min},
      {"Mon Mar 02 01:00:00 -0530 2020", sys_days(year(2020) / 3 / 2) + 6h + 30min},
      {"Sat Feb 29 00:00:00 +0000 2020", sys_days(year(2020) / 2 / 29)},
      {"Sat Feb 30 00:00:00 +0000 2020", std::nullopt},
      {"Fri Foo 17 17:15:11 +0800 2025", std::nullopt},
      {"Fri Oct 17 25:15:11 +0800 2025", std::nullopt},
      {"Fri Oct 17 17:15:11 0800 2025", std::nullopt},
      {"Fri Oct 17 17:15:11 +0800 2025 trailing", std::nullopt},
      {"2025-10-17 17:15:11", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readPostTime(c.text), c.time);
  }
}

// The 22nd character chooses: in the first id it is the j, giving jpg; g gives gif, p gives png,
// and any other letter, uppercase J included, gives empty. An id of 22 characters is enough, while
// one of 21 gives empty.
TEST(PictureId, GivesTheExtensionFromTheTwentySecondCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"006Ab1Cdly1h2ryfa8k0kj30u01hc4qp", "jpg"},
      {"006Ab1Cdly1h2ryfa8k0kg30u01hc4qp", "gif"},
      {"006Ab1Cdly1h2ryfa8k0kp30u01hc4qp", "png"},
      {"006Ab1Cdly1h2ryfa8k0kw30u01hc4qp", ""},
      {"006Ab1Cdly1h2ryfa8k0kJ30u01hc4qp", ""},
      {"006Ab1Cdly1h2ryfa8k0kj", "jpg"},
      {"006Ab1Cdly1h2ryfa8k0k", ""},
      {"", ""},
  };
  for (const auto& [pid, extension] : cases) {
    SCOPED_TRACE(pid);
    EXPECT_EQ(pictureExtension(pid), extension);
  }
}

// The first path segment after the host becomes "large" for the original and "mw690" for the
// preview, on any host, so orj960 and webp720 both turn into large. No scheme, no segment or two
// before the file name, or no file name give empty for both.
TEST(RenditionAddress, BecomesTheOriginalAndThePreview) {
  struct Case {
    std::string rendition, original, preview;
  };
  const Case cases[] = {
      {"https://wx1.sinaimg.cn/orj960/abc.jpg", "https://wx1.sinaimg.cn/large/abc.jpg",
       "https://wx1.sinaimg.cn/mw690/abc.jpg"},
      {"https://wx3.sinaimg.cn/large/abc.gif", "https://wx3.sinaimg.cn/large/abc.gif",
       "https://wx3.sinaimg.cn/mw690/abc.gif"},
      {"http://127.0.0.1:8080/webp720/abc.jpg", "http://127.0.0.1:8080/large/abc.jpg",
       "http://127.0.0.1:8080/mw690/abc.jpg"},
      {"https://wx1.sinaimg.cn/abc.jpg", "", ""},
      {"https://wx1.sinaimg.cn/a/b/abc.jpg", "", ""},
      {"https://wx1.sinaimg.cn/orj960/", "", ""},
      {"wx1.sinaimg.cn/orj960/abc.jpg", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rendition);
    EXPECT_EQ(originalAddress(c.rendition), c.original);
    EXPECT_EQ(previewAddress(c.rendition), c.preview);
  }
}

}  // namespace
}  // namespace velmorin
