/*
 * Serves a local imitation of a photo service's album pages over httplib. serve dispatches by path
 * to the JSON listing, the detail and large-image pages, the JPEG bytes and the login page, and
 * stamps each answer except a missing image with a rotating cookie. Albums live in a map from
 * owner to a list of identities: the constructor seeds it, serveControl replaces entries, and
 * readers take the mutex, with albumOf handing out a copy. Photo ids, image names and filler
 * cookie values are all derived deterministically from identities and seeds, so repeated runs give
 * identical pages. With requireLogin set, the listing, detail and large pages answer with a
 * login-required body unless the exact login cookie is present.
 */
#include "album_pages.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include "image_bytes.h"

namespace velmorin::replica {
namespace {

// Slashes escaped as the service's JSON writes them.
std::string jsonEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

bool hasLoginCookie(const httplib::Request& req) {
  // Every Cookie header is split at ';' and each piece is trimmed of spaces on both sides. Only an
  // exact name=value piece counts.
  const std::string wanted = std::string(kLoginCookieName) + "=" + kLoginCookieValue;
  for (size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
    std::string line = req.get_header_value("Cookie", i);
    size_t pos = 0;
    // The loop runs while pos <= size, so an empty header or a trailing ';' still yields one empty
    // piece. After the last piece pos becomes size+1, which ends the loop.
    while (pos <= line.size()) {
      size_t end = line.find(';', pos);
      if (end == std::string::npos) end = line.size();
      std::string pair = line.substr(pos, end - pos);
      pair.erase(0, pair.find_first_not_of(' '));
      pair.erase(pair.find_last_not_of(' ') + 1);
      if (pair == wanted) return true;
      pos = end + 1;
    }
  }
  return false;
}

std::string uidOf(std::string uid) {
  // The program keeps the "/" that stands in front of "talbum" in the album link.
  if (!uid.empty() && uid.back() == '/') uid.pop_back();
  return uid;
}

// Fixed-length filler for cookie values, so the login cookies reach a known size.
std::string filler(const std::string& seed, size_t length) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  unsigned x = 7;
  // The seed is hashed, starting from 7 and multiplying by 31 before adding each byte, into the
  // state of a linear congruential generator. Each output character takes bits 16 and up of the
  // next state modulo 62. Unsigned arithmetic wraps, so a given seed and length always give the
  // same string of exactly that length.
  for (char c : seed) x = x * 31 + static_cast<unsigned char>(c);
  while (out.size() < length) {
    x = x * 1103515245u + 12345u;
    out += alphabet[(x >> 16) % 62];
  }
  return out;
}

const char* kNotFoundPage =
    "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>photo</title></head>"
    "<body><p class=\"error\">photo not found</p></body></html>\r\n";
const char* kLoginNeededPage =
    "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>login</title></head>"
    "<body><p class=\"error\">please log in</p><a href=\"/login\">log in</a></body></html>\r\n";

}  // namespace

AlbumPages::AlbumPages(AlbumConfig config) : config_(std::move(config)) {
  std::vector<int>& album = albums_[config_.uid];
  // Photo n is identity n. With photos at 0 or below, the owner still gets an entry, holding an
  // empty album.
  for (int n = 1; n <= config_.photos; ++n) album.push_back(n);
}

std::vector<int> AlbumPages::albumOf(const std::string& uid) const {
  std::lock_guard lock(mutex_);
  auto it = albums_.find(uidOf(uid));
  // The copy lets callers walk the album after the lock is released. The uid loses one trailing
  // slash first, whereas serveControl stores uids as given.
  return it == albums_.end() ? std::vector<int>() : it->second;
}

bool AlbumPages::served(int identity) const {
  std::lock_guard lock(mutex_);
  // All owners' albums are searched, so an image is served if any album lists it, whichever
  // owner's page linked to it.
  for (const auto& [uid, album] : albums_)
    if (std::find(album.begin(), album.end(), identity) != album.end()) return true;
  return false;
}

bool AlbumPages::serveControl(const httplib::Request& req, httplib::Response& res) {
  // Only the path is checked, not the request method.
  if (req.path != "/_control/album") return false;
  std::vector<int> order;
  std::istringstream list(req.get_param_value("order"));
  bool ok = req.has_param("uid") && !req.get_param_value("uid").empty();
  // Each item must be 1 to 9 digits, which keeps stoi within int range, and must be positive. The
  // first bad item, including an empty one as in "1,,2", ends the loop. An empty order list leaves
  // ok true and empties the album.
  for (std::string item; ok && std::getline(list, item, ',');) {
    ok = !item.empty() && item.size() <= 9 &&
         item.find_first_not_of("0123456789") == std::string::npos && std::stoi(item) > 0;
    if (ok) order.push_back(std::stoi(item));
  }
  if (!ok) {
    res.status = 400;
    res.set_content("bad album: needs uid and order=I,J,... (positive identities)\n", "text/plain");
    return true;
  }
  std::lock_guard lock(mutex_);
  // The album is stored under the uid exactly as received; lookups drop one trailing slash.
  albums_[req.get_param_value("uid")] = std::move(order);
  res.set_content("ok\n", "text/plain");
  return true;
}

bool AlbumPages::serve(const httplib::Request& req, httplib::Response& res) {
  // [^/]* keeps each captured owner and photo free of slashes, while /+ accepts any run of slashes
  // before talbum or wbphotos. The album capture takes the rest of the path.
  static const std::regex detailPath(R"(/([^/]*)/+talbum/detail/photo_id/([^/]*)/album_id/(.*))");
  static const std::regex largePath(R"(/([^/]*)/+wbphotos/large/photo_id/([^/]*)/album_id/(.*))");
  static const std::regex imagePath(R"(/(large|mw690)/([0-9]+)\.jpg)");
  // Login is decided once here and passed down. Image requests ignore it.
  bool loggedIn = !config_.requireLogin || hasLoginCookie(req);
  std::smatch m;
  if (req.path == "/photos/get_all") {
    listing(req, res, loggedIn);
  } else if (std::regex_match(req.path, m, detailPath)) {
    detail(m[1], m[2], res, loggedIn);
  } else if (std::regex_match(req.path, m, largePath)) {
    large(m[1], m[2], m[3], res, loggedIn);
  } else if (std::regex_match(req.path, m, imagePath)) {
    // Only the first nine digits are read, which keeps stoi in int range: /large/1234567890.jpg
    // asks for identity 123456789.
    int n = std::stoi(m[2].str().substr(0, 9));
    // This early return skips setRotatingCookie, so a missing image is the only answer without an
    // rtk cookie.
    if (!served(n)) {
      res.status = 404;
      res.set_content(kNotFoundPage, "text/html; charset=utf-8");
      return true;
    }
    // mw690 names the preview size; anything else matched here is large.
    auto kind = m[1] == "large" ? ImageKind::Large : ImageKind::Preview;
    res.set_content(imageBytes(n, kind, config_.imageBytes), "image/jpeg");
  } else if (req.path == "/login" || req.path == "/") {
    login(req, res);
  } else {
    return false;
  }
  setRotatingCookie(res);
  return true;
}

void AlbumPages::setRotatingCookie(httplib::Response& res) {
  // answers_ is atomic, so concurrent handlers still get distinct values. The first answer carries
  // rtk=1.
  res.headers.emplace("Set-Cookie", "rtk=" + std::to_string(++answers_) + "; path=/");
}

const std::string& AlbumPages::imageOrigin() const {
  return config_.imageOrigin.empty() ? config_.origin : config_.imageOrigin;
}

int AlbumPages::identityIn(const std::string& uid, const std::string& id) const {
  // 1 to 12 digits keep stoll from overflowing. The identity is the id minus 4000000000, so
  // 4000000007 gives 7. Smaller ids give negative identities, which no album holds, because the
  // constructor and serveControl store only positive ones. The cast to int happens only after a
  // match.
  if (id.empty() || id.size() > 12 || id.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  const long long identity = std::stoll(id) - photoId(0);
  const std::vector<int> album = albumOf(uid);
  return std::find(album.begin(), album.end(), identity) != album.end() ? static_cast<int>(identity)
                                                                        : 0;
}

void AlbumPages::listing(const httplib::Request& req, httplib::Response& res, bool loggedIn) {
  int page = 1, count = 30;
  try {
    if (req.has_param("page")) page = std::stoi(req.get_param_value("page"));
    if (req.has_param("count")) count = std::stoi(req.get_param_value("count"));
  } catch (const std::exception&) {
    page = 0;
  }
  // Counts outside 1..100 fall back to 30 rather than being clamped: count=500 lists 30 entries.
  if (count < 1 || count > 100) count = 30;
  // The login-required answer keeps the default status; only the body signals the refusal.
  if (!loggedIn) {
    res.set_content("{\"result\":false,\"code\":\"100001\",\"msg\":\"login required\",\"data\":[]}",
                    "application/json; charset=utf-8");
    return;
  }
  const std::vector<int> album = albumOf(req.get_param_value("uid"));
  std::string host = jsonEscaped(imageOrigin());
  std::string list;
  for (int k = 1; page >= 1 && k <= count; ++k) {
    // Positions are 1-based in album order and computed in long long, so huge page numbers cannot
    // overflow. For example, page 3 with count 30 over 65 photos gives positions 61..65, then the
    // loop stops.
    long long position = static_cast<long long>(page - 1) * count + k;
    if (position > static_cast<long long>(album.size())) break;
    const std::string n = std::to_string(album[position - 1]);
    if (!list.empty()) list += ",";
    // photo_id, pic_name, pic_pid and caption all follow from the identity, so the same album
    // always lists the same entries.
    list += "{\"photo_id\":\"" + std::to_string(photoId(album[position - 1])) +
            "\",\"pic_host\":\"" + host + "\",\"pic_name\":\"" + n + ".jpg\",\"pic_pid\":\"" +
            filler("pid" + n, 22) + "\",\"caption\":\"photo " + n + "\",\"type\":3}";
  }
  res.set_content("{\"result\":true,\"data\":{\"total\":" + std::to_string(album.size()) +
                      ",\"photo_list\":[" + list + "]},\"code\":0}",
                  "application/json; charset=utf-8");
}

void AlbumPages::detail(const std::string& uid, const std::string& photo, httplib::Response& res,
                        bool loggedIn) {
  // Without login this sends the login-needed page with the default status.
  if (!loggedIn) return res.set_content(kLoginNeededPage, "text/html; charset=utf-8");
  const int identity = identityIn(uid, photo);
  if (identity == 0) return res.set_content(kNotFoundPage, "text/html; charset=utf-8");
  std::string ids;
  // album_photo_ids lists the owner's whole album, in order, as photo ids. The path's photo id is
  // echoed as received, which identityIn has already limited to digits.
  for (int n : albumOf(uid)) {
    if (!ids.empty()) ids += ",";
    ids += std::to_string(photoId(n));
  }
  std::string page =
      "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
      "<title>album</title>\r\n<script type=\"text/javascript\">\r\n"
      "var $CONFIG = {\"album_id\":\"" +
      config_.albumId + "\",\"uid\":\"" + uidOf(uid) + "\",\"photo_id\":\"" + photo +
      "\"};\r\n"
      "var photoDetail = {\r\n"
      "        album_photo_ids: [" +
      ids +
      "],\r\n"
      "        photo_info: {\"photo_id\":\"" +
      photo + "\",\"pic_name\":\"" + std::to_string(identity) +
      ".jpg\"}\r\n};\r\n</script>\r\n</head>\r\n"
      "<body><div id=\"photo\"></div></body>\r\n</html>\r\n";
  res.set_content(page, "text/html; charset=utf-8");
}

void AlbumPages::large(const std::string& uid, const std::string& photo, const std::string& album,
                       httplib::Response& res, bool loggedIn) {
  if (!loggedIn) return res.set_content(kLoginNeededPage, "text/html; charset=utf-8");
  const int n = identityIn(uid, photo);
  // The album id must equal the configured one whatever the owner, and the photo must be in uid's
  // album. The image address it builds is answered by serve's image branch.
  if (album != config_.albumId || n == 0)
    return res.set_content(kNotFoundPage, "text/html; charset=utf-8");
  std::string page =
      "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
      "<title>large</title>\r\n</head>\r\n<body>\r\n<div class=\"photo\">"
      "<img id=\"pic\" src=\"" +
      imageOrigin() + "/large/" + std::to_string(n) +
      ".jpg\" onload=\"window.fitPhoto && fitPhoto(this)\" alt=\"\"></div>\r\n"
      "</body>\r\n</html>\r\n";
  res.set_content(page, "text/html; charset=utf-8");
}

void AlbumPages::login(const httplib::Request& req, httplib::Response& res) {
  // The first cookie is set for every visitor. With anonymous=1 nothing else is set and the script
  // stays empty, which also selects the "visitor" text.
  auto set = [&res](const std::string& line) { res.headers.emplace("Set-Cookie", line); };
  set("SINAGLOBAL=" + filler("global", 30) + "; path=/; expires=Fri, 01-Jan-2038 00:00:00 GMT");
  std::string script;
  if (req.get_param_value("anonymous") != "1") {
    // A logged-in session: together with the script's cookie well over 800 bytes.
    set(std::string(kLoginCookieName) + "=" + kLoginCookieValue + "; path=/; HttpOnly");
    set("SUBP=" + filler("subp", 120) + "; path=/; expires=Fri, 01-Jan-2038 00:00:00 GMT");
    set("SCF=" + filler("scf", 200) + "; path=/; HttpOnly");
    set("ALF=2145916800; path=/");
    set("SSOLoginState=1700000000; path=/");
    set("WBPSESS=" + filler("wbpsess", 250) + "; path=/; HttpOnly");
    set("XSRF-TOKEN=" + filler("xsrf", 24) + "; path=/");
    // This cookie is set by script rather than by header, so only a client that runs the page's
    // JavaScript receives it.
    script = "document.cookie = \"wb_view_log=" + filler("viewlog", 90) + "; path=/\";";
  }
  res.set_content(
      "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
      "<title>log in</title>\r\n<script type=\"text/javascript\">" +
          script + "</script>\r\n</head>\r\n<body>\r\n<p id=\"state\">" +
          (script.empty() ? "visitor" : "logged in") + "</p>\r\n</body>\r\n</html>\r\n",
      "text/html; charset=utf-8");
}

}  // namespace velmorin::replica
