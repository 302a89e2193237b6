// The progress line at each stage of a walk, on a clock the test moves.
#include "cli/progress.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(Progress, OriginalsShowTheTotalTheRateAndTheTimeLeft) {
  double now = 100;
  Progress progress(true, 0, [&] { return now; });
  EXPECT_EQ(progress.line(), "reading the album");
  now = 103;
  progress.albumCounted(65);
  EXPECT_EQ(progress.line(), "0/65 photos");
  for (int i = 0; i < 13; ++i) progress.photoEnded(i == 4);
  now = 113;  // 13 photos in 10 s: 52 left take 40 s
  EXPECT_EQ(progress.line(), "13/65 photos, 1 failed, 1.3 photos/s, about 40 s left");
  for (int i = 0; i < 52; ++i) progress.photoEnded(false);
  now = 153;
  EXPECT_EQ(progress.line(), "65/65 photos, 1 failed, 1.3 photos/s");
}

TEST(Progress, PreviewsShowThePageAndThePhotosSoFar) {
  double now = 0;
  Progress endless(false, 0, [&] { return now; });
  endless.listingPage(1);
  EXPECT_EQ(endless.line(), "listing page 1, 0 photos so far");
  for (int i = 0; i < 30; ++i) endless.photoEnded(false);
  endless.listingPage(2);
  now = 12;
  EXPECT_EQ(endless.line(), "listing page 2, 30 photos so far, 2.5 photos/s");

  Progress allPages(false, 1000, [&] { return now; });
  allPages.listingPage(7);
  EXPECT_EQ(allPages.line(), "listing page 7/1000, 0 photos so far");
}

TEST(Progress, DurationsReadAsPeopleSayThem) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "0 s"},          {59.4, "59 s"},         {59.6, "1 min 00 s"},
               {185, "3 min 05 s"}, {3600, "1 h 00 min"},   {7625, "2 h 07 min"},
               {-3, "0 s"}};
  for (const auto& c : cases) EXPECT_EQ(Progress::duration(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace velmorin
