/*
 * Imitates the service's web API for one owner's photo wall, its sub-albums, its posts and its
 * profile, plus the image and video hosts that check Referer. serve tries the guest-session pages,
 * then the media paths, then four /ajax/ paths. An API call needs a session GuestSessions
 * recognises and is counted against the call limit. It is checked for X-XSRF-TOKEN when required
 * and given a new XSRF-TOKEN cookie before its handler writes JSON. faults_, nextFaults_ and the
 * token map are shared by server threads and guarded by mutex_.
 */
#include "wall_api.h"

#include <ctime>
#include <regex>
#include <sstream>

#include "faults.h"
#include "wall_images.h"

namespace velmorin::replica {
namespace {

// Page p's cursor is kCursorBase + p: page 2 is 4957000000000002, sent as "4957000000000002_2"
// unless the cursor is numeric.
constexpr long long kCursorBase = 4957000000000000LL;
const char* kOwnerName = "墙主";
const char* kJson = "application/json; charset=utf-8";

// Puts quotes around the text as it stands, escaping nothing.
std::string jsonString(const std::string& s) { return "\"" + s + "\""; }

// The page a cursor names: "0", "" or none the first; "<base+p>_<p>" or <base+p> page p.
int pageOf(const std::string& cursor) {
  // The digits before any '_' name the page; the part after '_' is not read. For example,
  // "4957000000000003_3" and "4957000000000003" both give 3. Digits that are not digits only, or
  // name a page below 2 or from a million up, give 0, which pagesAnswer treats as past the last
  // page.
  if (cursor.empty() || cursor == "0") return 1;
  const std::string digits = cursor.substr(0, cursor.find('_'));
  if (digits.empty() || digits.size() > 18 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  const long long page = std::stoll(digits) - kCursorBase;
  return page >= 2 && page < 1000000 ? static_cast<int>(page) : 0;
}

// A numeric cursor is the bare number. Otherwise it is the quoted form "<base+p>_<p>".
std::string cursorJson(int page, bool number) {
  const std::string n = std::to_string(kCursorBase + page);
  return number ? n : jsonString(n + "_" + std::to_string(page));
}

// Post time of picture n, newest first: 2025-10-17 17:15:11 +0800 less 7 hours a picture.
std::string postTime(int n) {
  // Eight hours are added before gmtime_r so the UTC fields read as the +0800 clock the format
  // writes. Taking n % 1000000 gives sub-album picture 1000000*a + k the same time as wall picture
  // k.
  const std::time_t when = 1760692511 - static_cast<std::time_t>(n % 1000000) * 7 * 3600 +
                           static_cast<std::time_t>(8) * 3600;
  std::tm local{};
  gmtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S +0800 %Y", &local);
  return text;
}

// Every kind other than gif and live photo, png included, is reported as "pic".
const char* typeName(int n) {
  switch (wallKind(n)) {
    case WallKind::gif: return "gif";
    case WallKind::livePhoto: return "livephoto";
    default: return "pic";
  }
}

// An empty item (as in "1,,2"), a non-digit or more than 8 digits rejects the whole list and
// leaves out unchanged. An empty text yields an empty set. Repeated numbers collapse into one.
bool numberList(const std::string& text, std::set<int>& out) {
  std::set<int> values;
  std::istringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    if (item.empty() || item.size() > 8 ||
        item.find_first_not_of("0123456789") != std::string::npos)
      return false;
    values.insert(std::stoi(item));
  }
  out = std::move(values);
  return true;
}

// At most 8 digits, so stoi cannot overflow an int.
bool smallNumber(const std::string& text, int& out) {
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::stoi(text);
  return true;
}

}  // namespace

const char* wallControlHelp() {
  return "  POST /_control/wall?reset=1                 the faults below back to their defaults\n"
         "    &sessionCalls=N   every session ends after N more API calls (0 never)\n"
         "    &sessionEnd=F     how it shows: ok100 ({\"ok\":-100}), redirect (to the guest\n"
         "                      page), login (to login.sina.com.cn)\n"
         "    &emptyPages=I,J   wall pages I, J inserted empty, their cursor live\n"
         "    &endForm=F        the last page's since_id: missing, zero, zerostring (default),\n"
         "                      empty, null, repeat (the cursor sent), nolist (a further\n"
         "                      answer without list)\n"
         "    &numberCursor=1   since_id as a number\n"
         "    &midOnlyEvery=K   every K-th item carries only its mid (default 13, 0 none)\n"
         "    &hidden=I,J       the posts of pictures I, J answer error 20112\n"
         "    &xsrfRequired=1   API calls need X-XSRF-TOKEN = the latest XSRF-TOKEN cookie\n"
         "  POST /_control/wallfault?path=P&kind=K&times=T  the next T answers of path P get\n"
         "                                                 fault K (default 1)\n"
         "    &after=A          ... once A answers of P went through untouched (default 0)\n";
}

WallApi::WallApi(WallConfig config) : config_(std::move(config)), guests_(config_.origin) {}

const std::string& WallApi::imageOrigin() const {
  return config_.imageOrigin.empty() ? config_.origin : config_.imageOrigin;
}

// One-shot faults: times defaults to 1 and after to 0. A new entry replaces any pending one for
// the same path. A bad path, kind or number answers 400 and changes nothing.
bool WallApi::serveControl(const httplib::Request& req, httplib::Response& res) {
  if (req.path == "/_control/wallfault") {
    int times = 1, after = 0;
    const std::string kind = req.get_param_value("kind");
    if (!req.has_param("path") || !isFaultKind(kind) ||
        (req.has_param("times") && !smallNumber(req.get_param_value("times"), times)) ||
        (req.has_param("after") && !smallNumber(req.get_param_value("after"), after))) {
      res.status = 400;
      res.set_content("bad wall fault: needs path, a known kind, times=N and after=N\n",
                      "text/plain");
      return true;
    }
    std::lock_guard lock(mutex_);
    nextFaults_[req.get_param_value("path")] = {.kind = kind, .times = times, .after = after};
    res.set_content("ok\n", "text/plain");
    return true;
  }
  if (req.path != "/_control/wall") return false;
  std::lock_guard lock(mutex_);
  // reset=1 starts from the defaults, and otherwise from the current settings, so settings not
  // named keep their values. Everything is checked on this copy, and nothing is applied if any
  // value is bad.
  WallFaults f = req.get_param_value("reset") == "1" ? WallFaults() : faults_;
  bool ok = true;
  const auto param = [&](const char* name) { return req.get_param_value(name); };
  if (req.has_param("sessionCalls")) ok = ok && smallNumber(param("sessionCalls"), f.sessionCalls);
  if (req.has_param("sessionEnd")) {
    f.sessionEnd = param("sessionEnd");
    ok = ok && (f.sessionEnd == "ok100" || f.sessionEnd == "redirect" || f.sessionEnd == "login");
  }
  if (req.has_param("emptyPages")) ok = ok && numberList(param("emptyPages"), f.emptyPages);
  if (req.has_param("endForm")) {
    f.endForm = param("endForm");
    static const std::set<std::string> forms = {"missing", "zero",   "zerostring", "empty",
                                                "null",    "repeat", "nolist"};
    ok = ok && forms.count(f.endForm);
  }
  if (req.has_param("numberCursor")) f.numberCursor = param("numberCursor") == "1";
  if (req.has_param("midOnlyEvery")) ok = ok && smallNumber(param("midOnlyEvery"), f.midOnlyEvery);
  if (req.has_param("hidden")) ok = ok && numberList(param("hidden"), f.hidden);
  if (req.has_param("xsrfRequired")) f.xsrfRequired = param("xsrfRequired") == "1";
  if (!ok) {
    res.status = 400;
    res.set_content("bad wall setting (see --help)\n", "text/plain");
    return true;
  }
  faults_ = f;
  // Applies the session call limit together with the other settings. Per GuestSessions, every
  // session's count then starts again from zero.
  guests_.setCallLimit(f.sessionCalls);
  // Only a reset drops the pending one-shot faults; other settings changes leave them in place.
  if (req.get_param_value("reset") == "1") nextFaults_.clear();
  res.set_content("ok\n", "text/plain");
  return true;
}

// The after count is used up first, on answers that pass untouched. Each later call returns the
// kind and lowers times, and the entry is erased when times reaches zero. With after=1 and
// times=2, the first answer is clean, the next two are faulted, and the entry is gone. times=0
// acts like 1.
std::string WallApi::takeFault(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = nextFaults_.find(path);
  if (it == nextFaults_.end()) return {};
  if (it->second.after > 0) {
    --it->second.after;
    return {};
  }
  std::string kind = it->second.kind;
  if (--it->second.times <= 0) nextFaults_.erase(it);
  return kind;
}

bool WallApi::serve(const httplib::Request& req, httplib::Response& res) {
  if (guests_.serve(req, res)) return true;
  if (media(req, res)) return true;
  if (req.path.rfind("/ajax/", 0) != 0) return false;
  return api(req, res);
}

bool WallApi::api(const httplib::Request& req, httplib::Response& res) {
  static const std::set<std::string> paths = {"/ajax/profile/getImageWall",
                                              "/ajax/profile/getAlbumDetail", "/ajax/statuses/show",
                                              "/ajax/profile/info"};
  if (!paths.count(req.path)) return false;
  // The guest page carries the full requested URL, query-encoded, so following it can lead back to
  // the same call.
  const std::string guestPage = config_.origin + "/visitor/visitor?entry=miniblog&a=enter&url=" +
                                httplib::detail::encode_query_param(config_.origin + req.target);
  // Without a recognised session the call is redirected before it is counted or touches any XSRF
  // token.
  const std::string sub = guests_.sessionOf(req);
  if (sub.empty()) {
    res.status = 302;
    res.set_header("Location", guestPage);
    return true;
  }
  // Taking a copy under the lock lets the rest of the call read a stable set of faults without
  // holding mutex_ across countCall.
  WallFaults f;
  {
    std::lock_guard lock(mutex_);
    f = faults_;
  }
  // Once the session has ended, ok100 answers 200 with ok -100, redirect sends a 302 to the guest
  // page, and login sends a 302 to the login host. None of these sets an XSRF cookie.
  if (!guests_.countCall(sub)) {
    if (f.sessionEnd == "ok100") {
      res.set_content("{\"ok\":-100,\"url\":\"https://weibo.com/login.php?url=" +
                          httplib::detail::encode_query_param("https://weibo.com/") + "\"}",
                      kJson);
    } else {
      res.status = 302;
      res.set_header("Location", f.sessionEnd == "redirect"
                                     ? guestPage
                                     : "https://login.sina.com.cn/signup/signin.php?entry=sso");
    }
    return true;
  }
  {
    std::lock_guard lock(mutex_);
    auto token = xsrf_.find(sub);
    // The header is checked only once a token has been issued for this session, so a session's
    // first API call passes without it. A mismatch answers 403 and leaves the old token in place.
    if (f.xsrfRequired && token != xsrf_.end() &&
        req.get_header_value("X-XSRF-TOKEN") != token->second) {
      res.status = 403;
      res.set_content("{\"ok\":0,\"msg\":\"xsrf token mismatch\"}", kJson);
      return true;
    }
    // A new token on every answer: clients must follow the latest.
    const std::string fresh = "RpXsrf" + std::to_string(++xsrfIssued_) + "t";
    xsrf_[sub] = fresh;
    res.headers.emplace("Set-Cookie", "XSRF-TOKEN=" + fresh + "; path=/");
  }
  if (req.path == "/ajax/profile/getImageWall")
    wall(req, res);
  else if (req.path == "/ajax/profile/getAlbumDetail")
    albumDetail(req, res);
  else if (req.path == "/ajax/statuses/show")
    post(req, res);
  else
    info(req, res);
  return true;
}

// Pages are numbered from 1. A page named in emptyPages gets no pictures, and filling goes on in
// the next page. For example, 45 pictures, page size 20 and emptyPages={2} give page 1 with 1-20,
// page 2 empty, page 3 with 21-40 and page 4 with 41-45. An empty page named past the last filled
// page is never made, and zero pictures still give one empty page.
std::vector<WallApi::Page> WallApi::wallPages() const {
  std::vector<Page> pages;
  const int size = std::max(1, config_.pageSize);
  int next = 1;
  for (int q = 1; next <= config_.pictures; ++q) {
    Page page;
    if (!faults_.emptyPages.count(q))
      for (; next <= config_.pictures && static_cast<int>(page.pictures.size()) < size; ++next)
        page.pictures.push_back(next);
    pages.push_back(std::move(page));
  }
  if (pages.empty()) pages.emplace_back();
  return pages;
}

// Sub-album a holds 1000000*a+1 through 1000000*a+4+a, so album 2 is 2000001..2000006. Album 1
// also starts with wall picture 1 when the wall has one, giving 6 pictures.
std::vector<int> WallApi::albumPictures(int album) const {
  std::vector<int> pictures;
  if (album < 1 || album > config_.subAlbums) return pictures;
  // The first sub-album (the avatars) also holds the wall's first picture.
  if (album == 1 && config_.pictures >= 1) pictures.push_back(1);
  for (int k = 1; k <= 4 + album; ++k) pictures.push_back(1000000 * album + k);
  return pictures;
}

// Plain slices of pageSize; emptyPages does not apply here. Album 1 with page size 4 gives [1,
// 1000001, 1000002, 1000003] and [1000004, 1000005].
std::vector<WallApi::Page> WallApi::albumPages(int album) const {
  std::vector<Page> pages;
  const std::vector<int> all = albumPictures(album);
  const auto size = static_cast<std::size_t>(std::max(1, config_.pageSize));
  for (std::size_t at = 0; at < all.size(); at += size)
    pages.push_back(
        Page{std::vector<int>(all.begin() + static_cast<long>(at),
                              all.begin() + static_cast<long>(std::min(all.size(), at + size)))});
  if (pages.empty()) pages.emplace_back();
  return pages;
}

// The millions part picks the sub-album to search. With 2 sub-albums, 2000006 is known and 2000007
// is not; 0 and negative numbers fall in album 0, which is empty.
bool WallApi::known(int picture) const {
  if (picture >= 1 && picture <= config_.pictures) return true;
  const std::vector<int> album = albumPictures(picture / 1000000);
  return std::find(album.begin(), album.end(), picture) != album.end();
}

// The containerid holds the title percent-encoded, while albumDetail compares against the plain
// title, because httplib decodes the query once. Each cover is the album's last picture.
std::string WallApi::albumListJson() const {
  std::string list;
  for (int j = 1; j <= config_.subAlbums; ++j) {
    const std::string title = j == 1 ? "头像" : "相机" + std::to_string(j);
    const std::string kind = j == 1 ? "avatar" : "camera";
    const std::string container = "231826" + config_.uid + "_-_pc_profile_album_-_photo_-_" + kind +
                                  "_-_" + std::to_string(35046510 + j) + "_-_" +
                                  httplib::detail::encode_query_param(title);
    if (!list.empty()) list += ",";
    list += "{\"containerid\":" + jsonString(container) + ",\"pic\":" +
            jsonString(imageOrigin() + "/webp720/" + wallPid(albumPictures(j).back()) + ".jpg") +
            ",\"pic_title\":" + jsonString(title) + "}";
  }
  return "[" + list + "]";
}

// Callers hold mutex_, since faults_ is read here directly. A page past the range answers an empty
// list with since_id "0". Under nolist, the page just after the last answers only a further
// cursor; with 3 pages, page 4 names page 5, and page 5 is empty. On the last real page, since_id
// follows endForm, and missing leaves it out. album_list is added whenever it is asked for, even
// to empty answers.
std::string WallApi::pagesAnswer(const std::vector<Page>& pages, const std::string& sent,
                                 bool albumList) const {
  const WallFaults& f = faults_;
  const int p = pageOf(sent);
  const int count = static_cast<int>(pages.size());
  std::string data;
  if (f.endForm == "nolist" && p == count + 1) {
    data = "\"since_id\":" + cursorJson(p + 1, f.numberCursor);
  } else if (p < 1 || p > count) {
    data = "\"list\":[],\"since_id\":\"0\"";
  } else {
    std::string items;
    for (int n : pages[p - 1].pictures) {
      if (!items.empty()) items += ",";
      const std::string mid = jsonString(std::to_string(wallMid(n)));
      // The test uses the picture number, not the position in the page: with 13, pictures 13, 26
      // and 39 carry only their mid.
      if (f.midOnlyEvery > 0 && n % f.midOnlyEvery == 0) {
        items += "{\"mid\":" + mid + "}";
      } else {
        items += "{\"pid\":" + jsonString(wallPid(n)) + ",\"mid\":" + mid +
                 ",\"object_id\":\"1042018:" + std::to_string(n) + "\",\"type\":\"" + typeName(n) +
                 "\",\"timeline_year\":2025}";
      }
    }
    data = "\"list\":[" + items + "]";
    std::string next;
    if (p < count || f.endForm == "nolist")
      next = cursorJson(p + 1, f.numberCursor);
    else if (f.endForm == "zero")
      next = "0";
    else if (f.endForm == "zerostring")
      next = "\"0\"";
    else if (f.endForm == "empty")
      next = "\"\"";
    else if (f.endForm == "null")
      next = "null";
    else if (f.endForm == "repeat")
      next = f.numberCursor && sent.find('_') == std::string::npos ? sent : jsonString(sent);
    if (!next.empty()) data += ",\"since_id\":" + next;
  }
  if (albumList) data += ",\"album_list\":" + albumListJson();
  return "{\"ok\":1,\"data\":{" + data + "}}";
}

void WallApi::wall(const httplib::Request& req, httplib::Response& res) {
  // Another owner's uid gets an ok answer with an empty list, not an error.
  if (req.get_param_value("uid") != config_.uid) {
    res.set_content("{\"ok\":1,\"data\":{\"list\":[],\"since_id\":\"0\"}}", kJson);
    return;
  }
  std::lock_guard lock(mutex_);
  res.set_content(pagesAnswer(wallPages(), req.get_param_value("sinceid"),
                              req.get_param_value("has_album") == "true"),
                  kJson);
}

void WallApi::albumDetail(const httplib::Request& req, httplib::Response& res) {
  // httplib has decoded the query once: the id must have been sent decoded once.
  const std::string container = req.get_param_value("containerid");
  int album = 0;
  // Rebuilds each sub-album's id with the plain title and compares whole strings. A wrong uid or
  // no match answers ok 0 with status 200.
  for (int j = 1; j <= config_.subAlbums; ++j) {
    const std::string kind = j == 1 ? "avatar" : "camera";
    const std::string title = j == 1 ? "头像" : "相机" + std::to_string(j);
    std::string id = "231826" + config_.uid;
    id.append("_-_pc_profile_album_-_photo_-_").append(kind).append("_-_");
    id.append(std::to_string(35046510 + j)).append("_-_").append(title);
    if (container == id) album = j;
  }
  if (req.get_param_value("uid") != config_.uid || album == 0) {
    res.set_content("{\"ok\":0,\"msg\":\"containerid error\"}", kJson);
    return;
  }
  std::lock_guard lock(mutex_);
  res.set_content(pagesAnswer(albumPages(album), req.get_param_value("since_id"), false), kJson);
}

std::string WallApi::pictureInfo(int n) const {
  const std::string pid = wallPid(n);
  const std::string file = pid + "." + wallExtension(n);
  // Sizes as numbers for odd pictures, as strings for even ones: the service writes both.
  const auto size = [n](int value) {
    return n % 2 ? std::to_string(value) : jsonString(std::to_string(value));
  };
  // Each rendition puts the same file name under imageOrigin in its own folder; "largest" uses
  // /large/, a folder that media answers.
  const auto rendition = [&](const char* name, const char* folder, int w, int h) {
    return jsonString(name) + ":{\"url\":" + jsonString(imageOrigin() + "/" + folder + "/" + file) +
           ",\"width\":" + size(w) + ",\"height\":" + size(h) + "}";
  };
  std::string info = "{\"pic_id\":" + jsonString(pid) + ",\"type\":\"" + typeName(n) + "\"," +
                     rendition("thumbnail", "wap180", 180, 240) + "," +
                     rendition("bmiddle", "wap360", 360, 480) + "," +
                     rendition("large", "orj960", 960, 1280) + "," +
                     rendition("original", "orj1080", 1080, 1440) + "," +
                     rendition("largest", "large", 1080, 1440) + "," +
                     rendition("mw2000", "mw2000", 1080, 1440);
  // The video extension matches what media accepts for the kind: .mp4 for gif and .mov for live
  // photo.
  if (wallKind(n) == WallKind::gif)
    info += ",\"video\":" + jsonString(imageOrigin() + "/video/" + pid + ".mp4?label=gif_mp4");
  if (wallKind(n) == WallKind::livePhoto)
    info += ",\"video\":" +
            jsonString(imageOrigin() + "/video/" + pid + ".mov?Expires=1760700000&ssig=Rp%2Bx" +
                       std::to_string(n) + "&KID=unistore,video");
  return info + "}";
}

void WallApi::post(const httplib::Request& req, httplib::Response& res) {
  const std::string id = req.get_param_value("id");
  int n = 0;
  // The id must be exactly 16 digits, strictly between wallMid(0) and wallMid(100000000). The
  // picture number is the id minus 4800000000000000.
  if (id.size() == 16 && id.find_first_not_of("0123456789") == std::string::npos &&
      std::stoll(id) > wallMid(0) && std::stoll(id) < wallMid(100000000))
    n = static_cast<int>(std::stoll(id) - 4800000000000000LL);
  // Only the first picture of a post has a post id here, by wallPostFirst; asking with any other
  // picture's id answers 400.
  if (n == 0 || !known(n) || wallPostFirst(n) != n) {
    res.status = 400;
    res.set_content("{\"ok\":0,\"message\":\"bad id\"}", kJson);
    return;
  }
  bool hidden;
  {
    std::lock_guard lock(mutex_);
    hidden = faults_.hidden.count(n) > 0;
  }
  // Hidden posts answer status 200 with ok 0 and error_code 20112.
  if (hidden) {
    res.set_content("{\"ok\":0,\"message\":\"暂无查看权限\",\"error_code\":20112}", kJson);
    return;
  }
  std::vector<int> pictures = {n};
  // A post holds one or two pictures: n, plus n+1 when n+1 is known and its post also starts at n.
  if (known(n + 1) && wallPostFirst(n + 1) == n) pictures.push_back(n + 1);
  std::string ids, infos;
  for (int picture : pictures) {
    ids += (ids.empty() ? "" : ",") + jsonString(wallPid(picture));
    infos += (infos.empty() ? "" : ",") + jsonString(wallPid(picture)) + ":" + pictureInfo(picture);
  }
  const std::string mid = std::to_string(wallMid(n));
  res.set_content("{\"ok\":1,\"id\":" + mid + ",\"idstr\":" + jsonString(mid) +
                      ",\"mid\":" + jsonString(mid) + ",\"mblogid\":\"Rep" + std::to_string(n) +
                      "\",\"created_at\":" + jsonString(postTime(n)) + ",\"user\":{\"idstr\":" +
                      jsonString(config_.uid) + ",\"screen_name\":" + jsonString(kOwnerName) +
                      "},\"pic_num\":" + std::to_string(pictures.size()) + ",\"pic_ids\":[" + ids +
                      "],\"pic_infos\":{" + infos + "}}",
                  kJson);
}

void WallApi::info(const httplib::Request& req, httplib::Response& res) {
  const std::string custom = req.get_param_value("custom");
  // Either parameter may find the owner: custom, matched against two fixed values, or screen_name,
  // matched against the owner's name.
  const bool found = (req.has_param("custom") && (custom == "wallowner" || custom == "24719725")) ||
                     (req.has_param("screen_name") &&
                      req.get_param_value("screen_name") == kOwnerName);
  if (!found) {
    res.set_content("{\"ok\":0,\"msg\":\"用户不存在\"}", kJson);
    return;
  }
  res.set_content("{\"ok\":1,\"data\":{\"user\":{\"id\":" + config_.uid +
                      ",\"idstr\":" + jsonString(config_.uid) +
                      ",\"screen_name\":" + jsonString(kOwnerName) + "}}}",
                  kJson);
}

bool WallApi::media(const httplib::Request& req, httplib::Response& res) {
  // regex_match needs the whole path to match: a folder, 32 letters or digits and an extension.
  static const std::regex image(R"(/(large|mw690)/([0-9A-Za-z]{32})\.(jpg|png|gif))");
  static const std::regex video(R"(/video/([0-9A-Za-z]{32})\.(mp4|mov))");
  std::smatch m;
  int n = 0;
  bool isVideo = false;
  if (std::regex_match(req.path, m, image)) {
    n = wallNumber(m[2]);
  } else if (std::regex_match(req.path, m, video)) {
    n = wallNumber(m[1]);
    isVideo = true;
    const WallKind kind = wallKind(n);
    // A video must use the extension of its kind, mp4 only for gif and mov only for live photo.
    // Anything else sets n to 0, which answers 404.
    if ((m[2] == "mp4") != (kind == WallKind::gif) ||
        (m[2] == "mov") != (kind == WallKind::livePhoto))
      n = 0;
  } else {
    return false;
  }
  // Existence is checked before Referer, so unknown media answer 404 even without the header.
  if (n == 0 || !known(n)) {
    res.status = 404;
    res.set_content("<html><body><h1>404 Not Found</h1></body></html>\r\n", "text/html");
    return true;
  }
  // The image hosts refuse anything not coming from the service's pages.
  if (req.get_header_value("Referer").rfind("https://weibo.com/", 0) != 0) {
    res.status = 403;
    res.set_content("<html><body><h1>403 Forbidden</h1></body></html>\r\n", "text/html");
    return true;
  }
  if (isVideo) {
    res.set_content(wallVideo(n), wallKind(n) == WallKind::gif ? "video/mp4" : "video/quicktime");
    return true;
  }
  // m still holds the image match here, with the folder as group 1: large gives the large image,
  // and mw690 the preview.
  const ImageKind kind = m[1] == "large" ? ImageKind::Large : ImageKind::Preview;
  // The type follows the picture's kind, not the extension asked for, so a png picture requested
  // as .jpg is still sent as image/png.
  const char* type = wallKind(n) == WallKind::png   ? "image/png"
                     : wallKind(n) == WallKind::gif ? "image/gif"
                                                    : "image/jpeg";
  res.set_content(wallImage(n, kind), type);
  return true;
}

}  // namespace velmorin::replica
