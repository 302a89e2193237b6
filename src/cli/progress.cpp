#include "cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmorin {

Progress::Progress(bool originals, std::function<double()> clock)
    : originals_(originals), clock_(std::move(clock)) {}

void Progress::albumCounted(int photos) { total_ = photos; }

void Progress::listingPage(int page, int lastPage) {
  page_ = page;
  lastPage_ = lastPage;
}

void Progress::waiting(std::string what) { waiting_ = std::move(what); }

void Progress::photoEnded(PhotoEnd end) {
  ++done_;
  failed_ += end == PhotoEnd::failed ? 1 : 0;
  if (end != PhotoEnd::downloaded) return;
  lastDownload_ = clock_();
  if (downloaded_ == 0) firstDownload_ = lastDownload_;
  ++downloaded_;
}

std::string Progress::duration(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  char out[32];
  if (s < 60) {
    std::snprintf(out, sizeof out, "%ld s", s);
  } else if (s < 3600) {
    std::snprintf(out, sizeof out, "%ld min %02ld s", s / 60, s % 60);
  } else {
    std::snprintf(out, sizeof out, "%ld h %02ld min", s / 3600, s % 3600 / 60);
  }
  return out;
}

std::string Progress::line() const {
  std::string line;
  if (originals_) {
    if (total_ < 0)
      return waiting_.empty() ? "reading the album" : "reading the album, " + waiting_;
    line = std::to_string(done_) + "/" + std::to_string(total_) + " photos";
  } else {
    line = "listing page " + std::to_string(page_) +
           (lastPage_ > 0 ? "/" + std::to_string(lastPage_) : "") + ", " + std::to_string(done_) +
           " photos so far";
  }
  if (failed_ > 0) line += ", " + std::to_string(failed_) + " failed";
  // The rate counts downloads alone (a kept photo ends at once and would promise a speed
  // no download has), from the first download's end: the time before it went to reading
  // the album, and the first photo comes without the pause that follows every photo.
  const double elapsed = lastDownload_ - firstDownload_;
  if (downloaded_ > 1 && elapsed > 0) {
    const double rate = (downloaded_ - 1) / elapsed;
    char text[32];
    std::snprintf(text, sizeof text, ", %.1f photos/s", rate);
    line += text;
    if (originals_ && total_ > done_)
      line += ", about " + duration((total_ - done_) / rate) + " left";
  }
  if (!waiting_.empty()) line += ", " + waiting_;
  return line;
}

}  // namespace velmorin
