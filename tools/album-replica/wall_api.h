#pragma once
// The service's web API of today as the profile's album tab uses it: the photo wall
// (getImageWall) and its sub-albums (getAlbumDetail), posts (statuses/show), user lookups
// (profile/info), the pictures and videos behind the Referer rule, and the guest session
// they need. Switchable faults cover what the service is known to do.
#include <httplib.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "guest_sessions.h"

namespace velmorin::replica {

struct WallConfig {
  std::string uid = "1234567890";
  int pictures = 45;  // pictures 1..N on the wall, newest first
  int pageSize = 20;
  int subAlbums = 2;
  std::string origin;       // "http://127.0.0.1:PORT"
  std::string imageOrigin;  // where answers name pictures and videos; "" = origin
};

// The switchable behaviour, set through POST /_control/wall.
struct WallFaults {
  int sessionCalls = 0;                // a session ends after this many API calls (0 never)
  std::string sessionEnd = "ok100";    // ok100, redirect (to the guest page), login
  std::set<int> emptyPages;            // wall pages (1-based) inserted empty, cursor live
  std::string endForm = "zerostring";  // missing, zero, zerostring, empty, null, repeat, nolist
  bool numberCursor = false;           // since_id as a number instead of a string
  int midOnlyEvery = 13;               // every k-th wall item carries only its mid (0 none)
  std::set<int> hidden;                // pictures whose post answers 20112
  bool xsrfRequired = false;           // API calls after the first need X-XSRF-TOKEN
};

class WallApi {
 public:
  explicit WallApi(WallConfig config);
  // Answers the API, passport, image and video paths; false for any other path.
  bool serve(const httplib::Request& req, httplib::Response& res);
  // POST /_control/wall?... sets WallFaults (see --help); /_control/wallfault?path=P&kind=K&
  // times=T turns the next T answers of path P into fault K. False for other paths.
  bool serveControl(const httplib::Request& req, httplib::Response& res);
  // The fault kind due for this answer of `path`, "" when none (counts one use).
  std::string takeFault(const std::string& path);

 private:
  struct Page {
    std::vector<int> pictures;
  };
  bool api(const httplib::Request& req, httplib::Response& res);
  void wall(const httplib::Request& req, httplib::Response& res);
  void albumDetail(const httplib::Request& req, httplib::Response& res);
  void post(const httplib::Request& req, httplib::Response& res);
  void info(const httplib::Request& req, httplib::Response& res);
  bool media(const httplib::Request& req, httplib::Response& res);
  std::string pagesAnswer(const std::vector<Page>& pages, const std::string& sent,
                          bool albumList) const;
  std::vector<Page> wallPages() const;
  std::vector<Page> albumPages(int album) const;
  std::vector<int> albumPictures(int album) const;
  bool known(int picture) const;
  std::string albumListJson() const;
  std::string pictureInfo(int picture) const;
  const std::string& imageOrigin() const;

  WallConfig config_;
  GuestSessions guests_;
  mutable std::mutex mutex_;
  WallFaults faults_;
  struct NextFault {
    std::string kind;
    int times = 1;  // answers that get it
    int after = 0;  // answers that go through untouched first
  };
  std::map<std::string, NextFault> nextFaults_;  // by path
  std::map<std::string, std::string> xsrf_;      // SUB -> token handed out
  int xsrfIssued_ = 0;
};

// One line per control parameter, for --help.
const char* wallControlHelp();

}  // namespace velmorin::replica
