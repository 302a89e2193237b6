#pragma once
// A one-photo album on the raw-socket server, for tests that script what each of its
// addresses answers: the listing, detail and large-image pages of the originals walk and the
// image. Faults are queued per path (without the query): each request of that path takes
// the next one; once they are used up the path answers normally. Every answer closes its
// connection, so every request comes on a fresh one.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "support/raw_server.h"

namespace velmorin::testing {

class RawAlbum {
 public:
  using Fault = std::function<void(const RawRequest&, RawConnection&)>;

  static constexpr const char* kOwner = "77";
  // The paths the originals walk asks, in order.
  static std::string listingPath() { return "/photos/get_all"; }
  static std::string detailPath() { return "/77//talbum/detail/photo_id/5001/album_id/"; }
  static std::string largePagePath() { return "/77//wbphotos/large/photo_id/5001/album_id/9"; }
  static std::string imagePath() { return "/large/1.jpg"; }
  // A small whole JPEG: the photo's bytes.
  static std::string photo();

  // imageAddress: where the large-image page points (default: this server's imagePath()).
  explicit RawAlbum(std::string imageAddress = "");

  std::string base() const { return server_.url("/"); }  // the album base, "http://127.0.0.1:P/"
  std::string link() const { return base() + kOwner + "/talbum/index"; }
  void queue(const std::string& path, Fault fault);
  // The requests of path so far (query ignored), in order.
  std::vector<RawRequest> requestsOf(const std::string& path) const;
  RawServer& server() { return server_; }

 private:
  void serve(const RawRequest& request, RawConnection& connection);
  void serveWhole(const std::string& path, RawConnection& connection);

  std::string imageAddress_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Fault>> faults_;
  RawServer server_;
};

// An answer of code with a short HTML page, headers and Connection: close, as a fault.
RawAlbum::Fault statusAnswer(int code, RawHeaders headers = {});
// A 200 answer holding body as JSON, as a fault.
RawAlbum::Fault jsonAnswer(const std::string& body);

}  // namespace velmorin::testing
