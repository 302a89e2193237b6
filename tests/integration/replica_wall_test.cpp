// The replica's web API of today, as a client sees it over HTTP: guest sessions, wall and
// sub-album paging with every end form, posts, user lookups, pictures behind the Referer
// rule, and the faults switched through its control endpoints.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "album/image_format.h"
#include "support/replica.h"

namespace velmorin::testing {
namespace {

using nlohmann::json;

// Drives the replica's version of the wall web API over loopback HTTP the way a client does. The
// helpers get a guest session (genvisitor2, then crossdomain), fetch JSON with that Cookie line,
// and walk the picture wall by following since_id until an end rule fires. Each test starts its
// own Replica, sometimes with Options or with setWall and setWallFault switches. It then checks
// paging, sub-albums, posts and their pictures, name lookups, session expiry, injected faults and
// XSRF tokens. Picture and video paths answer 403 without the Referer header held here, so every
// fetch that should succeed sends it.
const httplib::Headers kReferer = {{"Referer", "https://weibo.com/"}};

// Returns a fresh client each time, so a caller can start from a new connection.
httplib::Client wallClientFor(const Replica& replica) {
  httplib::Client client("http://127.0.0.1:" + std::to_string(replica.port()));
  client.set_read_timeout(10, 0);
  return client;
}

// The value a Set-Cookie line of the answer gives cookie `name`, "" when none does.
std::string setCookie(const httplib::Result& res, const std::string& name) {
  // res must hold a response. Lines are scanned in the order httplib keeps them, and the first one
  // starting with name= wins. For "b=2; path=/" and name "b", find(';') is 3, so the length is
  // 3-1-1=1 and the value is "2". With no ';', npos makes substr take the rest of the line.
  for (size_t i = 0; i < res->get_header_value_count("Set-Cookie"); ++i) {
    const std::string line = res->get_header_value("Set-Cookie", i);
    if (line.rfind(name + "=", 0) == 0)
      return line.substr(name.size() + 1, line.find(';') - name.size() - 1);
  }
  return {};
}

// The JSON object inside a JSONP answer "cb({...});".
json jsonp(const std::string& body, const std::string& callback) {
  // Takes the text between the first "callback(" and the last ')', so "cb({...});" yields the
  // braces. With exceptions off, malformed text parses to a discarded value instead of throwing. A
  // missing callback or ')' gives null json.
  const size_t open = body.find(callback + "(");
  const size_t close = body.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return json();
  const size_t start = open + callback.size() + 1;
  return json::parse(body.substr(start, close - start), nullptr, false);
}

// A guest session through genvisitor2 and crossdomain: the Cookie line it gives.
std::string guestSession(httplib::Client& client) {
  // The JSONP data of this answer carries tid, subp and sub, which crossdomain takes back as t, sp
  // and s.
  auto gen = client.Post("/visitor/genvisitor2",
                         "cb=visitor_gray_callback&ver=20250916&tid=&from=weibo&webdriver=false"
                         "&return_url=https://weibo.com/",
                         "application/x-www-form-urlencoded");
  if (!gen) return {};
  const json data = jsonp(gen->body, "visitor_gray_callback")["data"];
  const std::string target = "/visitor/visitor?a=crossdomain&t=" + data["tid"].get<std::string>() +
                             "&sp=" + data["subp"].get<std::string>() +
                             "&s=" + data["sub"].get<std::string>() + "&from=weibo&_rand=0.5&url=" +
                             httplib::detail::encode_query_param("https://weibo.com/");
  auto cross = client.Get(target.c_str());
  // Crossdomain must answer with a 302 carrying both cookies. Any other outcome yields "", which
  // the wall treats as no session.
  if (!cross || cross->status != 302) return {};
  // Forms a Cookie line such as "SUB=x; SUBP=y" from the two Set-Cookie values.
  return "SUB=" + setCookie(cross, "SUB") + "; SUBP=" + setCookie(cross, "SUBP");
}

json getJson(httplib::Client& client, const std::string& target, const std::string& cookies) {
  auto res = client.Get(target.c_str(), {{"Cookie", cookies}});
  // A transport failure or any non-200 status, including a 302 to the guest page, gives null json.
  // A body that is not JSON parses to a discarded value instead of throwing.
  if (!res || res->status != 200) return json();
  return json::parse(res->body, nullptr, false);
}

std::string wallTarget(const std::string& cursor, bool albums = false) {
  // The cursor is encoded as a query value whatever it holds. albums adds has_album=true, which is
  // what makes the first page carry album_list.
  return "/ajax/profile/getImageWall?uid=1234567890&sinceid=" +
         httplib::detail::encode_query_param(cursor) + (albums ? "&has_album=true" : "");
}

// since_id as the cursor to send next ("" when it is missing or null).
std::string cursorOf(const json& data) {
  // A number cursor is sent as its JSON text, so 4957000000000003 becomes "4957000000000003". A
  // null value, a missing key or any other type gives "", which the loops below treat as the end.
  if (!data.contains("since_id")) return {};
  const json& id = data["since_id"];
  return id.is_string() ? id.get<std::string>() : id.is_number() ? id.dump() : std::string();
}

// NOLINTNEXTLINE(bugprone-exception-escape): a test value; a throw from json only fails the test
struct Walked {
  std::vector<std::string> mids;  // every item's mid, in order
  std::vector<std::string> pids;  // the items that carry a pid
  // One entry per answer that had a list; an empty page counts as 0.
  std::vector<size_t> pageSizes;
  json last;  // the data of the answer that ended the walk
};

// Walks the wall by the end rules (written here apart from the program's reader).
Walked walk(httplib::Client& client, const std::string& cookies) {
  Walked walked;
  std::string cursor = "0";
  // Starts at cursor "0". The walk stops on an answer with no list, or on a next cursor that is
  // "", "0" or the same as the one just sent. The 50-call limit keeps a wall that never ends from
  // hanging the test.
  for (int calls = 0; calls < 50; ++calls) {
    const json answer = getJson(client, wallTarget(cursor), cookies);
    EXPECT_EQ(answer.value("ok", 0), 1) << answer.dump();
    const json data = answer.value("data", json::object());
    walked.last = data;
    // An answer with no list ends the walk before a page size is recorded, yet last still holds
    // it, which the nolist end form relies on.
    if (!data.contains("list")) break;
    walked.pageSizes.push_back(data["list"].size());
    for (const json& item : data["list"]) {
      // An item without a mid adds "", keeping mids at one entry per item.
      walked.mids.push_back(item.value("mid", ""));
      if (item.contains("pid")) walked.pids.push_back(item["pid"]);
    }
    const std::string next = cursorOf(data);
    // A cursor sent back unchanged is taken as the end instead of being requested again forever.
    if (next.empty() || next == "0" || next == cursor) break;
    cursor = next;
  }
  return walked;
}

TEST(ReplicaWall, GuestFlowsGiveTheSessionTheApiAsks) {
  Replica replica;
  auto client = wallClientFor(replica);
  // No session, or one the replica never handed out: the guest page.
  for (const std::string cookies : {"", "SUB=_2AkForgedReplica"}) {
    SCOPED_TRACE(cookies);
    auto res = client.Get(wallTarget("0").c_str(), {{"Cookie", cookies}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    EXPECT_NE(res->get_header_value("Location").find("/visitor/visitor?"), std::string::npos);
  }
  // genvisitor2, then crossdomain answering a redirect with the session's cookies.
  const std::string guest = guestSession(client);
  // Issued guest SUB values share the _2Ak prefix with the forged value above, so the replica must
  // tell issued values apart, not just match the prefix.
  ASSERT_NE(guest.find("SUB=_2Ak"), std::string::npos) << guest;
  auto wall = client.Get(wallTarget("0").c_str(), {{"Cookie", guest}});
  ASSERT_TRUE(wall);
  EXPECT_EQ(wall->status, 200);
  // Even when no token is required, a good wall answer sets an XSRF-TOKEN cookie.
  EXPECT_FALSE(setCookie(wall, "XSRF-TOKEN").empty());
  // The older flow: genvisitor gives a tid, incarnate the cookies.
  auto gen = client.Post("/visitor/genvisitor", "cb=gen_callback&fp=%7B%7D",
                         "application/x-www-form-urlencoded");
  ASSERT_TRUE(gen);
  const json old = jsonp(gen->body, "gen_callback");
  ASSERT_TRUE(old["data"].contains("tid")) << gen->body;
  const std::string tid = old["data"]["tid"];
  // incarnate returns SUB both as a Set-Cookie and in its JSONP data, and the two must match. SUB
  // alone, without SUBP, is then enough for the wall.
  auto incarnate = client.Get(
      ("/visitor/visitor?a=incarnate&t=" + tid + "&w=2&c=100&cb=cross_domain&from=weibo").c_str());
  ASSERT_TRUE(incarnate);
  const std::string sub = setCookie(incarnate, "SUB");
  EXPECT_EQ(jsonp(incarnate->body, "cross_domain")["data"]["sub"], sub);
  EXPECT_EQ(getJson(client, wallTarget("0"), "SUB=" + sub).value("ok", 0), 1);
  // The login's cookie is a session too.
  EXPECT_EQ(getJson(client, wallTarget("0"), "SUB=" + Replica::loginCookieValue()).value("ok", 0),
            1);
}

TEST(ReplicaWall, PagesHoldEveryPictureOnceInOrderWithSubAlbums) {
  Replica::Options options;
  options.wallPictures = 45;
  options.wallPageSize = 20;
  Replica replica(options);
  auto client = wallClientFor(replica);
  const std::string guest = guestSession(client);
  const Walked walked = walk(client, guest);
  // 45 pictures at 20 a page give pages of 20, 20 and 5, and the last answer ends with since_id
  // "0".
  EXPECT_EQ(walked.pageSizes, (std::vector<size_t>{20, 20, 5}));
  ASSERT_EQ(walked.mids.size(), 45u);
  for (int n = 1; n <= 45; ++n) EXPECT_EQ(walked.mids[n - 1], Replica::wallMid(n));
  // Every 13th item carries only its mid.
  EXPECT_EQ(walked.pids.size(), 45u - 3u);
  EXPECT_EQ(walked.pids.front(), Replica::wallPid(1));
  EXPECT_EQ(std::set<std::string>(walked.pids.begin(), walked.pids.end()).size(), 42u);
  EXPECT_EQ(walked.last["since_id"], "0");

  const json first = getJson(client, wallTarget("0", true), guest);
  ASSERT_EQ(first["data"]["album_list"].size(), 2u);
  // Without has_album=true the same first page carries no album_list.
  EXPECT_FALSE(getJson(client, wallTarget("0"), guest)["data"].contains("album_list"));
  const json avatars = first["data"]["album_list"][0];
  EXPECT_EQ(avatars["pic_title"], "头像");
  const std::string container = avatars["containerid"];
  // The containerid is listed with percent-encoded text still in it, one encoding level deeper
  // than getAlbumDetail accepts.
  EXPECT_NE(container.find("%E5%A4%B4%E5%83%8F"), std::string::npos);
  // getAlbumDetail takes the id decoded once (encoded again in the query): the first
  // sub-album holds the wall's first picture and five of its own.
  const std::string decodedOnce = httplib::detail::decode_url(container, false);
  const json detail = getJson(client,
                              "/ajax/profile/getAlbumDetail?uid=1234567890&containerid=" +
                                  httplib::detail::encode_query_param(decodedOnce) + "&since_id=0",
                              guest);
  ASSERT_EQ(detail.value("ok", 0), 1) << detail.dump();
  ASSERT_EQ(detail["data"]["list"].size(), 6u);
  EXPECT_EQ(detail["data"]["list"][0]["pid"], Replica::wallPid(1));
  // A since_id of "0" on the first answer shows the whole sub-album came back in one page.
  EXPECT_EQ(detail["data"]["since_id"], "0");
  // The id as the wall lists it (not decoded) names no sub-album.
  const json raw = getJson(client,
                           "/ajax/profile/getAlbumDetail?uid=1234567890&containerid=" +
                               httplib::detail::encode_query_param(container) + "&since_id=0",
                           guest);
  // Defaulting to 1 means an answer without ok cannot pass as the expected 0.
  EXPECT_EQ(raw.value("ok", 1), 0);
}

TEST(ReplicaWall, SubAlbumPagesFollowThePageSize) {
  Replica::Options options;
  options.wallPageSize = 4;
  options.wallAlbums = 3;
  Replica replica(options);
  auto client = wallClientFor(replica);
  const std::string guest = guestSession(client);
  const json albums = getJson(client, wallTarget("0", true), guest)["data"]["album_list"];
  ASSERT_EQ(albums.size(), 3u);
  EXPECT_EQ(albums[2]["pic_title"], "相机3");
  // Built as in the test above: the containerid decoded once, then encoded as a query value. Only
  // the cursor is appended for each page.
  const std::string base = "/ajax/profile/getAlbumDetail?uid=1234567890&containerid=" +
                           httplib::detail::encode_query_param(httplib::detail::decode_url(
                               albums[2]["containerid"].get<std::string>(), false)) +
                           "&since_id=";
  std::vector<size_t> sizes;
  std::string cursor = "0";
  for (int i = 0; i < 10; ++i) {
    const json data = getJson(client, base + cursor, guest)["data"];
    sizes.push_back(data["list"].size());
    const std::string next = cursorOf(data);
    if (next.empty() || next == "0" || next == cursor) break;
    cursor = next;
  }
  // At page size 4 the third sub-album comes in pages of 4 and 3, so it holds seven items.
  EXPECT_EQ(sizes, (std::vector<size_t>{4, 3}));
}

TEST(ReplicaWall, EndsTheWallInEveryFormAndKeepsEmptyMiddlePagesLive) {
  struct Case {
    std::string settings;
    std::string lastSinceId;  // the ending answer's since_id as JSON, "absent" when missing
    bool listInLast;
    std::vector<size_t> pages;
  };
  // Each case switches one end form, and the walk must still collect all 45 mids. For nolist, an
  // extra answer with a since_id but no list ends the walk without adding a page size. For repeat,
  // the final page sends back the cursor it was asked with, as a string or as a number.
  // emptyPages=2,3 makes those two pages empty without ending the walk, giving 20, 0, 0, 20, 5.
  const Case cases[] = {
      {"endForm=zerostring", "\"0\"", true, {20, 20, 5}},
      {"endForm=missing", "absent", true, {20, 20, 5}},
      {"endForm=zero", "0", true, {20, 20, 5}},
      {"endForm=empty", "\"\"", true, {20, 20, 5}},
      {"endForm=null", "null", true, {20, 20, 5}},
      {"endForm=repeat", "\"4957000000000003_3\"", true, {20, 20, 5}},
      {"endForm=repeat&numberCursor=1", "4957000000000003", true, {20, 20, 5}},
      {"endForm=nolist", "\"4957000000000005_5\"", false, {20, 20, 5}},
      {"numberCursor=1", "\"0\"", true, {20, 20, 5}},
      {"emptyPages=2,3", "\"0\"", true, {20, 0, 0, 20, 5}},
  };
  Replica replica;
  auto client = wallClientFor(replica);
  const std::string guest = guestSession(client);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // reset=1 drops the previous case's switches: the nolist case expects a string cursor right
    // after a case that set numberCursor=1. The one guest session is reused across cases.
    replica.setWall("reset=1&" + c.settings);
    const Walked walked = walk(client, guest);
    EXPECT_EQ(walked.pageSizes, c.pages);
    EXPECT_EQ(walked.mids.size(), 45u);
    EXPECT_EQ(walked.last.contains("list"), c.listInLast);
    // dump gives JSON text, so a string cursor compares with its quotes and a number without them.
    EXPECT_EQ(walked.last.contains("since_id") ? walked.last["since_id"].dump() : "absent",
              c.lastSinceId);
  }
  replica.setWall("reset=1&numberCursor=1");
  EXPECT_TRUE(getJson(client, wallTarget("0"), guest)["data"]["since_id"].is_number());
  // midOnlyEvery=0 turns off the mid-only items, so all 45 carry a pid.
  replica.setWall("reset=1&midOnlyEvery=0");
  EXPECT_EQ(walk(client, guest).pids.size(), 45u);
}

TEST(ReplicaWall, PostsNamePicturesAndVideosTheImageHostServesOnlyWithTheReferer) {
  struct Case {
    int n;
    const char* type;
    ImageFormat format;
    const char* video;  // the video's extension, "" when none
    int sharer;         // the picture sharing the post, 0 none
  };
  // sharer names a second picture listed in the same post, and so must share that post's mid.
  const Case cases[] = {
      {1, "pic", ImageFormat::jpeg, "", 0},       {5, "livephoto", ImageFormat::jpeg, ".mov", 0},
      {7, "gif", ImageFormat::gif, ".mp4", 0},    {8, "pic", ImageFormat::jpeg, "", 9},
      {11, "pic", ImageFormat::png, "", 0},       {17, "pic", ImageFormat::jpeg, "", 18},
      {1000001, "pic", ImageFormat::jpeg, "", 0},
  };
  Replica replica;
  auto client = wallClientFor(replica);
  const std::string guest = guestSession(client);
  // The post time must be weekday, month, day, time, a +0800 offset and a year beginning with 20.
  const std::regex postTime(R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \+0800 20\d\d)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const json post = getJson(
        client, "/ajax/statuses/show?id=" + Replica::wallMid(c.n) + "&isGetLongText=true", guest);
    ASSERT_EQ(post.value("ok", 0), 1);
    EXPECT_TRUE(std::regex_match(post["created_at"].get<std::string>(), postTime));
    const std::string pid = Replica::wallPid(c.n);
    json ids = json::array({pid});
    if (c.sharer) ids.push_back(Replica::wallPid(c.sharer));
    // pic_ids lists the post's own pid first, then the sharer's, and pic_infos has one entry per
    // id.
    ASSERT_EQ(post["pic_ids"], ids);
    ASSERT_EQ(post["pic_infos"].size(), ids.size());
    if (c.sharer) {
      EXPECT_EQ(Replica::wallMid(c.sharer), Replica::wallMid(c.n));
    }
    const json info = post["pic_infos"][pid];
    EXPECT_EQ(info["type"], c.type);
    const std::string largest = info["largest"]["url"];
    const std::string path = "/large/" + pid + "." + Replica::wallExtension(c.n);
    // largest points back at this replica under /large/, the path the picture requests below use.
    EXPECT_EQ(largest, "http://127.0.0.1:" + std::to_string(replica.port()) + path);
    // A size's width may be a number or a string; only its type is checked.
    for (const char* size : {"thumbnail", "bmiddle", "large", "original", "mw2000"})
      EXPECT_TRUE(info[size]["width"].is_number() || info[size]["width"].is_string());

    // Without the Referer the picture host refuses with 403. With it, /large/ serves the original
    // and /mw690/ the preview. The original must both start with the expected format's signature
    // and end where that format ends.
    auto refused = client.Get(path.c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    auto original = client.Get(path.c_str(), kReferer);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->status, 200);
    EXPECT_EQ(original->body, Replica::wallImage(c.n, true));
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(original->body.data()),
                         original->body.size());
    EXPECT_EQ(imageSignature(bytes), c.format);
    EXPECT_TRUE(endsAtFormatEnd(c.format, bytes));
    const std::string previewPath = "/mw690/" + pid + "." + Replica::wallExtension(c.n);
    auto preview = client.Get(previewPath.c_str(), kReferer);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->body, Replica::wallImage(c.n, false));

    // A post has a video entry exactly when the case names an extension. The video path is cut
    // from the URL at /video/ and follows the same Referer rule.
    EXPECT_EQ(info.contains("video"), *c.video != '\0');
    if (*c.video == '\0') continue;
    const std::string video = info["video"];
    const std::string videoPath = video.substr(video.find("/video/"));
    ASSERT_NE(videoPath.find(c.video), std::string::npos);
    auto noReferer = client.Get(videoPath.c_str());
    ASSERT_TRUE(noReferer);
    EXPECT_EQ(noReferer->status, 403);
    auto clip = client.Get(videoPath.c_str(), kReferer);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->body, Replica::wallVideo(c.n));
  }
  // A hidden post, an unknown id, a picture of no post.
  replica.setWall("hidden=5");
  const json hidden = getJson(client, "/ajax/statuses/show?id=" + Replica::wallMid(5), guest);
  EXPECT_EQ(hidden.value("error_code", 0), 20112);
  EXPECT_EQ(hidden.value("ok", 1), 0);
  EXPECT_EQ(getJson(client, "/ajax/statuses/show?id=" + Replica::wallMid(6), guest).value("ok", 0),
            1);
  // Past the wall, and the second picture of a shared post (not a post of its own).
  for (const std::string& id : {Replica::wallMid(46), std::to_string(4800000000000009LL)}) {
    auto bad = client.Get(("/ajax/statuses/show?id=" + id).c_str(), {{"Cookie", guest}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400) << id;
  }
  // Even with the Referer, a pid past the 45th picture is not found.
  auto unknown = client.Get(("/large/" + Replica::wallPid(46) + ".jpg").c_str(), kReferer);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

TEST(ReplicaWall, ResolvesVanityAndDisplayNames) {
  Replica replica;
  auto client = wallClientFor(replica);
  const std::string guest = guestSession(client);
  const std::pair<std::string, std::string> cases[] = {
      {"custom=wallowner", "1234567890"},
      {"custom=24719725", "1234567890"},
      {"screen_name=" + httplib::detail::encode_query_param("墙主"), "1234567890"},
      {"custom=nobody", ""},
      {"screen_name=nobody", ""},
  };
  // custom, whether a name or a number, and screen_name all resolve to the owner's idstr. Unknown
  // names answer ok 0, and their data is not read.
  for (const auto& [query, idstr] : cases) {
    SCOPED_TRACE(query);
    const json answer = getJson(client, "/ajax/profile/info?" + query, guest);
    EXPECT_EQ(answer.value("ok", 0), idstr.empty() ? 0 : 1);
    if (!idstr.empty()) {
      EXPECT_EQ(answer["data"]["user"]["idstr"], idstr);
    }
  }
}

TEST(ReplicaWall, EndsSessionsAfterTheirCallsInEachForm) {
  struct Case {
    std::string end;
    int status;
    std::string shows;  // in the body (200) or the Location (302)
  };
  // Each form is what the third and later calls of a session get once sessionCalls=2 is spent: a
  // 200 body with ok -100, or a 302 to the guest page or to the login host.
  const Case cases[] = {
      {"ok100", 200, "\"ok\":-100"},
      {"redirect", 302, "/visitor/visitor?"},
      {"login", 302, "https://login.sina.com.cn/"},
  };
  Replica replica;
  auto client = wallClientFor(replica);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    replica.setWall("reset=1&sessionCalls=2&sessionEnd=" + c.end);
    // A new guest for each case, so the count of calls starts again from its first.
    const std::string guest = guestSession(client);
    for (int call = 1; call <= 2; ++call)
      EXPECT_EQ(getJson(client, wallTarget("0"), guest).value("ok", 0), 1) << call;
    for (int call = 3; call <= 4; ++call) {
      auto ended = client.Get(wallTarget("0").c_str(), {{"Cookie", guest}});
      ASSERT_TRUE(ended);
      EXPECT_EQ(ended->status, c.status);
      const std::string shown = c.status == 200 ? ended->body : ended->get_header_value("Location");
      EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
    }
    // A new guest session is alive again.
    EXPECT_EQ(getJson(client, wallTarget("0"), guestSession(client)).value("ok", 0), 1);
  }
}

TEST(ReplicaWall, FaultsTheNextAnswersOfAPathOnly) {
  struct Case {
    std::string path;
    std::string kind;
    int times;
    bool image;
  };
  // kind is a status code for the JSON paths, read back with stoi, or cut or short for the picture
  // path. times is how many answers in a row are faulted.
  const Case cases[] = {
      {"/ajax/profile/getImageWall", "432", 1, false},
      {"/ajax/profile/getImageWall", "418", 2, false},
      {"/ajax/statuses/show", "432", 1, false},
      {"/large/" + Replica::wallPid(2) + ".jpg", "cut", 2, true},
      {"/large/" + Replica::wallPid(2) + ".jpg", "short", 1, true},
  };
  Replica replica;
  auto client = wallClientFor(replica);
  const std::string guest = guestSession(client);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.path);
    replica.setWallFault(c.path, c.kind, c.times);
    // statuses/show needs an id and the wall needs a uid and cursor; picture paths are sent as
    // they are.
    const std::string target = c.path == "/ajax/statuses/show"
                                   ? c.path + "?id=" + Replica::wallMid(2)
                               : c.image ? c.path
                                         : c.path + "?uid=1234567890&sinceid=0";
    httplib::Headers headers = kReferer;
    headers.emplace("Cookie", guest);
    const std::string whole = c.image ? Replica::wallImage(2, true) : std::string();
    // times faulted requests, then one more that must come back whole, which shows the fault stops
    // after times answers.
    for (int i = 1; i <= c.times + 1; ++i) {
      SCOPED_TRACE(i);
      auto fresh = wallClientFor(replica);  // a cut answer closes its connection
      auto res = fresh.Get(target.c_str(), headers);
      const bool faulted = i <= c.times;
      if (c.image) {
        // A cut or short picture may fail the request entirely, counted as 0 bytes; either way
        // fewer bytes than the whole picture arrive.
        const size_t got = res ? res->body.size() : 0;
        if (faulted) {
          EXPECT_LT(got, whole.size());
        } else {
          ASSERT_TRUE(res);
          EXPECT_EQ(res->body, whole);
        }
      } else {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, faulted ? std::stoi(c.kind) : 200);
      }
    }
  }
}

TEST(ReplicaWall, AsksForTheLatestXsrfTokenWhenSwitchedOn) {
  Replica replica;
  auto client = wallClientFor(replica);
  replica.setWall("xsrfRequired=1");
  const std::string guest = guestSession(client);
  auto first = client.Get(wallTarget("0").c_str(), {{"Cookie", guest}});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  // The first answer is let through without a token and hands one out.
  const std::string token = setCookie(first, "XSRF-TOKEN");
  ASSERT_FALSE(token.empty());
  auto without = client.Get(wallTarget("0").c_str(), {{"Cookie", guest}});
  ASSERT_TRUE(without);
  EXPECT_EQ(without->status, 403);
  auto with = client.Get(wallTarget("0").c_str(), {{"Cookie", guest}, {"X-XSRF-TOKEN", token}});
  ASSERT_TRUE(with);
  EXPECT_EQ(with->status, 200);
  // Every answer hands out a new token: only the latest is taken.
  const std::string latest = setCookie(with, "XSRF-TOKEN");
  EXPECT_NE(latest, token);
  // Once a newer token is out, the earlier one is refused.
  auto stale = client.Get(wallTarget("0").c_str(), {{"Cookie", guest}, {"X-XSRF-TOKEN", token}});
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 403);
  auto current = client.Get(wallTarget("0").c_str(), {{"Cookie", guest}, {"X-XSRF-TOKEN", latest}});
  ASSERT_TRUE(current);
  EXPECT_EQ(current->status, 200);
}

}  // namespace
}  // namespace velmorin::testing
