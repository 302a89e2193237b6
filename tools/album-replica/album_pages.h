#pragma once
// The photo service's album endpoints: the JSON listing, the photo detail page, the
// large-image page, the images themselves and a login page that sets the session cookies.
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velmorin::replica {

struct AlbumConfig {
  int photos = 65;
  std::string uid = "1234567890";
  std::string albumId = "3550000000";
  bool requireLogin = false;
  std::size_t imageBytes = 0;  // 0 = the default sizes of image_bytes.h
  std::string origin;          // "http://127.0.0.1:PORT", the host the pages point at
  std::string imageOrigin;     // where images are named; "" = origin
};

// Every photo has an identity: its id, its image name ("<identity>.jpg") and its bytes follow
// from it. An owner's album is a list of identities in album order; the configured owner's
// album starts as 1..photos, so photo n is identity n until a test changes the order.
class AlbumPages {
 public:
  explicit AlbumPages(AlbumConfig config);
  // Answers the request when its path is one of the album's endpoints; false otherwise.
  bool serve(const httplib::Request& req, httplib::Response& res);
  // POST /_control/album?uid=U&order=I,J,...: owner U's album becomes these identities (an
  // unknown owner is added). False when the path is not that endpoint.
  bool serveControl(const httplib::Request& req, httplib::Response& res);

  static long long photoId(int identity) { return 4000000000LL + identity; }

 private:
  void listing(const httplib::Request& req, httplib::Response& res, bool loggedIn);
  void detail(const std::string& uid, const std::string& photo, httplib::Response& res,
              bool loggedIn);
  void large(const std::string& uid, const std::string& photo, const std::string& album,
             httplib::Response& res, bool loggedIn);
  void login(const httplib::Request& req, httplib::Response& res);
  // The identity of a photo id when it is in uid's album, else 0.
  int identityIn(const std::string& uid, const std::string& id) const;
  // uid's album (empty for an unknown owner), and whether any album holds the identity.
  std::vector<int> albumOf(const std::string& uid) const;
  bool served(int identity) const;
  void setRotatingCookie(httplib::Response& res);
  const std::string& imageOrigin() const;

  AlbumConfig config_;
  std::atomic<long> answers_{0};
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<int>> albums_;  // by owner
};

}  // namespace velmorin::replica
