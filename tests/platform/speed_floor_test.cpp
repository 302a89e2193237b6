// The speed floor on a simulated clock: whole windows with fewer than 1 KiB fail, whatever
// came before them; a transfer younger than one window never does.
#include "platform/speed_floor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace velmorin {
namespace {

using namespace std::chrono_literals;

// One call to the floor: the time since the start and the running total, which never goes down
// within a case.
struct Arrival {
  std::chrono::milliseconds at;
  std::uint64_t total;  // bytes so far
};

struct Case {
  const char* name;
  std::vector<Arrival> arrivals;  // with a 60 s window
  bool tooSlowAtEnd;
};

// Worked cases: after a fast start nothing arrives from 1 s to 61 s, a whole window, so it is slow
// by 62 s. A trickle of 10 bytes a second gives 600 bytes per 60 s window, under 1024, so it is
// slow at 61 s.
TEST(SpeedFloorTest, JudgesEveryWindowOfSixtySeconds) {
  const Case cases[] = {
      {"young transfer with nothing yet", {{0ms, 0}, {59s, 0}}, false},
      {"nothing for a whole window", {{0ms, 0}, {30s, 0}, {60s, 0}}, true},
      {"1023 bytes in the first window", {{0ms, 0}, {10s, 1023}, {60s, 1023}}, true},
      {"1024 bytes in the first window", {{0ms, 0}, {10s, 1024}, {60s, 1024}}, false},
      {"a fast start, then silence for a window",
       {{0ms, 0}, {1s, 5'000'000}, {30s, 5'000'000}, {61s, 5'000'000}, {62s, 5'000'000}},
       true},
      {"1 KiB every 50 s",
       {{0ms, 0}, {50s, 1024}, {100s, 2048}, {150s, 3072}, {155s, 3072}},
       false},
      {"a trickle of 10 bytes a second",
       [] {
         std::vector<Arrival> a;
         for (int s = 0; s <= 61; ++s) a.push_back({std::chrono::seconds(s), 10ull * s});
         return a;
       }(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A default time point stands for the start, so no real clock is read and every arrival is an
    // offset from it.
    const auto start = SpeedFloor::Clock::time_point{};
    SpeedFloor floor(start, 60s);
    bool slow = false;
    // Only the last verdict is checked; the earlier calls give the floor the history it judges the
    // last window by.
    for (const Arrival& a : c.arrivals) slow = floor.tooSlow(start + a.at, a.total);
    EXPECT_EQ(slow, c.tooSlowAtEnd);
  }
}

TEST(SpeedFloorTest, WindowComesFromTheEnvironmentOnlyWhenPositive) {
  const struct {
    const char* value;
    int seconds;
  } cases[] = {{nullptr, 60}, {"2", 2}, {"0", 60}, {"-5", 60}, {"abc", 60}, {"999999", 60}};
  // The variable changes between calls, so speedFloorSeconds must read it on each call; "999999"
  // falls back to 60 just as zero, negatives and words do.
  for (const auto& c : cases) {
    if (c.value)
      setenv("VELMORIN_SPEED_FLOOR_SECONDS", c.value, 1);
    else
      unsetenv("VELMORIN_SPEED_FLOOR_SECONDS");
    EXPECT_EQ(speedFloorSeconds(), c.seconds) << (c.value ? c.value : "unset");
  }
  // Cleared so that later tests get the default window.
  unsetenv("VELMORIN_SPEED_FLOOR_SECONDS");
}

}  // namespace
}  // namespace velmorin
