#pragma once
// Starts tools/album-replica on 127.0.0.1 (any free port) for one test and stops it again;
// reads what it received and switches its faults through its control endpoints.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace velmorin::testing {

struct RecordedRequest {
  std::string method;
  std::string target;                                        // path and query as received
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;
  // The first header of that name (case-insensitive), or "" when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

// Parses the replica's request-log text (GET /_control/requests, and the /test/echo body).
std::vector<RecordedRequest> parseRecordedRequests(const std::string& text);

class Replica {
 public:
  struct Options {
    int photos = 65;                 // photos in the album
    std::string uid = "1234567890";  // the album owner's user id
    std::string albumId = "3550000000";
    bool https = false;         // serve https with the test certificate
    bool requireLogin = false;  // album pages answer without photos unless logged in
    int imageBytes = 0;         // size of each image; 0 = small default
    std::string imageOrigin{};  // "http://host:port" the pages name images under; "" = here
    int wallPictures = 45;      // pictures on the photo wall of the web API (owner uid)
    int wallPageSize = 20;      // pictures a wall or sub-album page
    int wallAlbums = 2;         // sub-albums beside the wall
  };

  Replica();
  explicit Replica(const Options& options);
  ~Replica();
  Replica(const Replica&) = delete;
  Replica& operator=(const Replica&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT/" (or https): the album base the program is pointed at.
  std::string baseUrl() const;
  // baseUrl() followed by `path` (a leading "/" is not doubled), e.g. url("/test/echo").
  std::string url(const std::string& path) const;
  // The album link a user would paste: baseUrl() + uid + "/talbum/index".
  std::string albumLink() const;
  std::string albumLink(const std::string& uid) const;  // another owner's

  // Every request received since start (or the last clearRequests), in order; the
  // replica's own control requests are not recorded.
  std::vector<RecordedRequest> requests() const;
  void clearRequests();

  // Switches a fault on for every request whose path is exactly `path` (e.g.
  // "/large/3.jpg"); kind is one of the replica's fault names (see its --help).
  void setFault(const std::string& path, const std::string& kind);
  // The same; a "stall" fault pauses stallMs (default 2000) between headers and body.
  void setFault(const std::string& path, const std::string& kind, int stallMs);
  void clearFaults();

  // Owner uid's album becomes these photos, in this order (an unknown owner is added). A
  // photo is known by its number: photo n has the id photoId(n), the image name "n.jpg" and
  // the bytes largeImage(n) / previewImage(n) wherever it stands. The configured owner's
  // album starts as 1..photos.
  void setAlbum(const std::string& uid, const std::vector<int>& photos);

  // The exact bytes the replica serves for photo n under /large/ and /mw690/.
  std::string largeImage(int n) const;
  std::string previewImage(int n) const;

  // The photo wall of the web API. settings is the query of POST /_control/wall (e.g.
  // "endForm=repeat&emptyPages=2", see the replica's --help); the next `times` answers of
  // path get fault kind.
  void setWall(const std::string& settings);
  void setWallFault(const std::string& path, const std::string& kind, int times = 1);
  // The same, once `after` answers of path went through untouched.
  void setWallFaultAfter(const std::string& path, const std::string& kind, int times, int after);
  // Wall picture n: its picture id, its post id, the bytes under /large/ (original) or
  // /mw690/, its video (gif and live photo), and "jpg", "png" or "gif".
  static std::string wallPid(int n);
  static std::string wallMid(int n);
  static std::string wallImage(int n, bool original);
  static std::string wallVideo(int n);
  static std::string wallExtension(int n);

  // The bytes /test/bytes?n=N&seed=S serves.
  static std::string testBytes(size_t n, unsigned seed = 0);
  // The id of photo n (1-based) in listings, detail and large-image pages.
  static long long photoId(int n);
  // The self-signed certificate (for 127.0.0.1 and localhost) the https replica serves;
  // usable as the CA file of a verifying client.
  static std::string testCertificatePath();

  // Name and value of the login cookie the replica requires (when requireLogin).
  static std::string loginCookieName();
  static std::string loginCookieValue();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace velmorin::testing
