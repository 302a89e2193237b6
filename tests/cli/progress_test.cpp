// The progress line at each stage of a walk, on a clock the test moves.
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmorin {
namespace {

// The clock lambda reads now, so each step sets the time. The rate is downloads after the first,
// divided by the time since the first (here at 104). A failure counts as done and failed, but not
// as a download.
TEST(Progress, OriginalsShowTheTotalTheRateAndTheTimeLeft) {
  double now = 100;
  Progress progress(true, [&] { return now; });
  EXPECT_EQ(progress.line(), "reading the album");
  now = 103;
  progress.albumCounted(65);
  EXPECT_EQ(progress.line(), "0/65 photos");
  now = 104;
  progress.photoEnded(PhotoEnd::downloaded);
  EXPECT_EQ(progress.line(), "1/65 photos") << "one photo tells no rate";
  // 12 more photos in 10 s, one failed: 11 downloads in 10 s, so 52 left take 47 s.
  for (int i = 0; i < 12; ++i) {
    now += 10.0 / 12;
    progress.photoEnded(i == 4 ? PhotoEnd::failed : PhotoEnd::downloaded);
  }
  EXPECT_EQ(progress.line(), "13/65 photos, 1 failed, 1.1 photos/s, about 47 s left");
  // The rate and time left are fixed when a photo ends, so a later clock changes nothing until the
  // next photoEnded.
  now = 500;  // the line does not change while a photo takes its time
  EXPECT_EQ(progress.line(), "13/65 photos, 1 failed, 1.1 photos/s, about 47 s left");
  // These 52 end at 500 with the clock held. That gives 63 downloads after the first in 500 − 104
  // = 396 s, which is 0.16, shown as 0.2. With nothing left, no time is shown.
  for (int i = 0; i < 52; ++i) progress.photoEnded(PhotoEnd::downloaded);
  EXPECT_EQ(progress.line(), "65/65 photos, 1 failed, 0.2 photos/s");
}

// Kept photos end at once: counted among the done, never in the rate.
TEST(Progress, TheRateCountsDownloadedPhotosOnly) {
  // Each end comes one second after the last, starting at 1. In case one, downloads at 11 to 13
  // give 2 in 2 s = 1.0/s, so 7 left take 7 s. In case two, 1 download in 4 s = 0.25 shows as 0.2,
  // yet 15 left at 0.25/s make 60 s, so the estimate uses the unrounded rate.
  const struct {
    const char* what;
    std::vector<PhotoEnd> ends;  // one second apart
    const char* line;
  } cases[] = {
      {"ten kept, then three downloads",
       {PhotoEnd::kept, PhotoEnd::kept, PhotoEnd::kept, PhotoEnd::kept, PhotoEnd::kept,
        PhotoEnd::kept, PhotoEnd::kept, PhotoEnd::kept, PhotoEnd::kept, PhotoEnd::kept,
        PhotoEnd::downloaded, PhotoEnd::downloaded, PhotoEnd::downloaded},
       "13/20 photos, 1.0 photos/s, about 7 s left"},
      {"kept between downloads",
       {PhotoEnd::downloaded, PhotoEnd::kept, PhotoEnd::kept, PhotoEnd::kept, PhotoEnd::downloaded},
       "5/20 photos, 0.2 photos/s, about 1 min 00 s left"},
      {"one download tells no rate",
       {PhotoEnd::kept, PhotoEnd::kept, PhotoEnd::downloaded, PhotoEnd::kept},
       "4/20 photos"},
      {"failures are no downloads",
       {PhotoEnd::failed, PhotoEnd::failed, PhotoEnd::failed},
       "3/20 photos, 3 failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double now = 0;
    Progress progress(true, [&] { return now; });
    progress.albumCounted(20);
    for (const PhotoEnd end : c.ends) {
      now += 1;
      progress.photoEnded(end);
    }
    EXPECT_EQ(progress.line(), c.line);
  }
}

// With previews no total is known, so progress counts listing pages. A second argument of 0 shows
// the page alone, while 1000 shows "7/1000". Downloads end at 0, 0.4 … 12.0 s, which is 30 after
// the first in 12 s = 2.5 photos/s.
TEST(Progress, PreviewsShowThePageAndThePhotosSoFar) {
  double now = 0;
  Progress endless(false, [&] { return now; });
  endless.listingPage(1, 0);
  EXPECT_EQ(endless.line(), "listing page 1, 0 photos so far");
  for (int i = 0; i < 31; ++i) {
    endless.photoEnded(PhotoEnd::downloaded);
    now += 0.4;
  }
  endless.listingPage(2, 0);
  EXPECT_EQ(endless.line(), "listing page 2, 31 photos so far, 2.5 photos/s");

  Progress allPages(false, [&] { return now; });
  allPages.listingPage(7, 1000);
  EXPECT_EQ(allPages.line(), "listing page 7/1000, 0 photos so far");
}

// Seconds are rounded, so 59.6 becomes 60 and carries into "1 min 00 s". From an hour on, seconds
// drop: 7625 s is 2 h 7 min 5 s, shown "2 h 07 min". A negative time shows "0 s".
TEST(Progress, DurationsReadAsPeopleSayThem) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "0 s"},          {59.4, "59 s"},       {59.6, "1 min 00 s"},
               {185, "3 min 05 s"}, {3600, "1 h 00 min"}, {7625, "2 h 07 min"},
               {-3, "0 s"}};
  for (const auto& c : cases) EXPECT_EQ(Progress::duration(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace velmorin
