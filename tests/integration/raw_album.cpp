/*
 * Serves the one-photo album by path, with the query dropped. Each request first takes the next
 * fault queued for its path, if there is one. Otherwise it gets the fixed listing, detail,
 * large-image page or image answer, or a 404. The test thread adds faults through queue and the
 * server's handler takes them in serve, so both go through mutex_. statusAnswer and jsonAnswer
 * build ready-made faults that tests pass to queue.
 */
#include "raw_album.h"

namespace velmorin::testing {
namespace {

// Cuts the query off a target: "/photos/get_all?uid=7" gives "/photos/get_all". A target without
// '?' comes back whole, because find gives npos and substr then takes everything.
std::string pathOf(const std::string& target) { return target.substr(0, target.find('?')); }

}  // namespace

std::string RawAlbum::photo() {
  // SOI, an APP0 segment, then EOI: a signature and the format's end.
  return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
         std::string(200, '\x55') + std::string("\xFF\xD9", 2);
}

RawAlbum::RawAlbum(std::string imageAddress)
    : imageAddress_(std::move(imageAddress)),
      server_([this](const RawRequest& r, RawConnection& c) { serve(r, c); }) {
  // The default address needs server_.url, so it is set here, after server_ is built, and not in
  // the initialiser list.
  if (imageAddress_.empty()) imageAddress_ = server_.url(imagePath());
}

void RawAlbum::queue(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  // Faults of one path run first in, first out: the earliest queued one answers the path's next
  // request.
  faults_[path].push_back(std::move(fault));
}

std::vector<RawRequest> RawAlbum::requestsOf(const std::string& path) const {
  std::vector<RawRequest> out;
  for (const RawRequest& r : server_.requests())
    if (pathOf(r.target) == path) out.push_back(r);
  return out;
}

void RawAlbum::serve(const RawRequest& request, RawConnection& connection) {
  const std::string path = pathOf(request.target);
  Fault fault;
  {
    std::lock_guard lock(mutex_);
    auto queued = faults_.find(path);
    if (queued != faults_.end() && !queued->second.empty()) {
      // The fault is moved out and popped while the lock is held, then run after the lock is
      // released, so a stalling fault does not hold mutex_ against queue or other requests.
      fault = std::move(queued->second.front());
      queued->second.pop_front();
    }
  }
  // A fault answers on its own and decides itself whether to close; serve closes nothing after it.
  if (fault) return fault(request, connection);
  // Every request on a connection of its own: libcurl repeats a request on its own when a
  // reused connection fails, which would hide the failures the tests script.
  serveWhole(path, connection);
  connection.close();
}

void RawAlbum::serveWhole(const std::string& path, RawConnection& connection) {
  // Every normal answer announces Connection: close to match the close that serve does after it.
  const RawHeaders html = {{"Content-Type", "text/html; charset=utf-8"}, {"Connection", "close"}};
  if (path == listingPath()) {
    // The listing holds one photo, id 5001 named 1.jpg, the same id that the detail and large-page
    // paths carry.
    connection.send(answer(200,
                           "{\"data\":{\"photo_list\":[{\"photo_id\":\"5001\",\"pic_host\":\"x\","
                           "\"pic_name\":\"1.jpg\",\"pic_pid\":\"p\"}]}}",
                           {{"Content-Type", "application/json"}, {"Connection", "close"}}));
  } else if (path == detailPath()) {
    connection.send(answer(200,
                           "var $CONFIG = {\"album_id\":\"9\",\"uid\":\"77\"};\r\n"
                           "var photoDetail = {\r\n        album_photo_ids: [5001],\r\n"
                           "        photo_info: {}\r\n};\r\n",
                           html));
  } else if (path == largePagePath()) {
    // The img src is imageAddress_, which may point at another server given to the constructor.
    connection.send(
        answer(200, "<img id=\"pic\" src=\"" + imageAddress_ + "\" onload=\"fit(this)\">", html));
  } else if (path == imagePath()) {
    connection.send(
        answer(200, photo(), {{"Content-Type", "image/jpeg"}, {"Connection", "close"}}));
  } else {
    connection.send(answer(404, "no such page", html));
  }
}

RawAlbum::Fault statusAnswer(int code, RawHeaders headers) {
  // headers is a by-value copy, so adding Connection: close changes only this fault's copy, which
  // the lambda captures with code.
  headers.emplace_back("Connection", "close");
  return [code, headers](const RawRequest&, RawConnection& c) {
    c.send(answer(code, "<html>not now</html>", headers));
  };
}

RawAlbum::Fault jsonAnswer(const std::string& body) {
  return [body](const RawRequest&, RawConnection& c) {
    c.send(answer(200, body, {{"Content-Type", "application/json"}, {"Connection", "close"}}));
  };
}

}  // namespace velmorin::testing
