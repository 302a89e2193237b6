#pragma once
// The progress line of a walk on a terminal. Originals: "n/total" once the album's photo
// ids are known, photos per second and the time left; previews: the listing page and the
// photos so far.
#include <functional>
#include <string>

namespace velmorin {

class Progress {
 public:
  // clock: seconds on a steady clock (tests pass their own).
  Progress(bool originals, int pageLimit, std::function<double()> clock);

  void albumCounted(int photos);  // originals: the album holds this many photos
  void listingPage(int page);     // previews: this listing page is being asked
  void photoEnded(bool failed);

  // The line as it stands, without the terminal's carriage return.
  std::string line() const;

  static std::string duration(double seconds);  // "42 s", "3 min 05 s", "2 h 07 min"

 private:
  bool originals_;
  int pageLimit_;  // shown as "/limit" after the page; 0 for none
  std::function<double()> clock_;
  double firstEnd_ = 0;  // when the first photo ended
  double lastEnd_ = 0;   // when the latest one did
  int total_ = -1;       // -1 until known
  int page_ = 0;
  int done_ = 0;
  int failed_ = 0;
};

}  // namespace velmorin
