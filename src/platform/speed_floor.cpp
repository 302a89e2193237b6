#include "platform/speed_floor.h"

#include <algorithm>
#include <cstdlib>

namespace velmorin {

int speedFloorSeconds() {
  if (const char* value = std::getenv("VELMORIN_SPEED_FLOOR_SECONDS")) {
    const long seconds = std::strtol(value, nullptr, 10);
    if (seconds > 0 && seconds <= 3600) return static_cast<int>(seconds);
  }
  return 60;
}

SpeedFloor::SpeedFloor(Clock::time_point start, std::chrono::milliseconds window)
    : window_(window),
      step_(std::max<std::chrono::milliseconds>(window / 60, std::chrono::milliseconds(1))) {
  samples_.emplace_back(start, 0);
}

bool SpeedFloor::tooSlow(Clock::time_point now, std::uint64_t total) {
  if (now - samples_.back().first >= step_) samples_.emplace_back(now, total);
  const Clock::time_point windowStart = now - window_;
  if (samples_.front().first > windowStart) return false;  // not a whole window yet
  // The newest sample at or before the window's start gives the bytes seen by then.
  while (samples_.size() > 1 && samples_[1].first <= windowStart) samples_.pop_front();
  return total - samples_.front().second < kSpeedFloorBytes;
}

}  // namespace velmorin
