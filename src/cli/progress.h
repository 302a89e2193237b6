#pragma once
// The progress line of a walk on a terminal. Originals: "n/total" once the album's photo
// ids are known, photos downloaded per second and the time left; previews: the listing page
// and the photos so far.
#include <functional>
#include <string>

namespace velmorin {

// How a photo ended, as the rate sees it: a kept photo takes no download time.
enum class PhotoEnd { downloaded, kept, failed };

class Progress {
 public:
  // clock: seconds on a steady clock (tests pass their own).
  Progress(bool originals, std::function<double()> clock);

  void albumCounted(int photos);  // originals: the album holds this many photos
  // previews: this listing page is being asked; lastPage is shown as "/lastPage" after it
  // (0: the walk's end is not known in advance, nothing is shown).
  void listingPage(int page, int lastPage);
  void photoEnded(PhotoEnd end);
  // What the walk waits for before it asks again ("waiting 2 s before try 2 of 4"), shown
  // until the next call with ""; "" for nothing.
  void waiting(std::string what);

  // The line as it stands, without the terminal's carriage return.
  std::string line() const;

  static std::string duration(double seconds);  // "42 s", "3 min 05 s", "2 h 07 min"

 private:
  bool originals_;
  std::function<double()> clock_;
  double firstDownload_ = 0;  // when the first downloaded photo ended
  double lastDownload_ = 0;   // when the latest one did
  int downloaded_ = 0;
  int total_ = -1;  // -1 until known
  int page_ = 0;
  int lastPage_ = 0;
  int done_ = 0;
  int failed_ = 0;
  std::string waiting_;
};

}  // namespace velmorin
