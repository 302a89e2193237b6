#pragma once
// The speed floor of every transfer: one that delivers less than 1 KiB within any window of
// 60 s fails, so a server that trickles bytes cannot hold a walk for ever.
#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace velmorin {

inline constexpr std::uint64_t kSpeedFloorBytes = 1024;

// The window in seconds: 60, or VELMORIN_SPEED_FLOOR_SECONDS when set to a positive number
// (for tests, which cannot wait a minute).
int speedFloorSeconds();

class SpeedFloor {
 public:
  using Clock = std::chrono::steady_clock;
  SpeedFloor(Clock::time_point start, std::chrono::milliseconds window);

  // True once `total` bytes seen by `now` leave a whole window with fewer than
  // kSpeedFloorBytes bytes in it. `now` and `total` never decrease.
  bool tooSlow(Clock::time_point now, std::uint64_t total);

 private:
  std::chrono::milliseconds window_, step_;
  // (time, bytes so far) at most once per step, oldest first; the first is the start.
  std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
};

}  // namespace velmorin
