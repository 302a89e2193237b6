/*
 * Joins two separate clock reads into the stamp: the system clock's millisecond remainder,
 * zero-padded to three digits, goes after the seconds between now and a fixed date computed
 * through the text-date helpers; secondsOnly keeps the first ten characters.
 */
#include "album/request_stamp.h"

#include <chrono>

#include "text/text_ops.h"

namespace velmorin {
namespace {

int clockMilliseconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() %
                          1000);
}

}  // namespace

Text requestStamp(bool secondsOnly) {
  // Two separate clock reads, milliseconds first: the service only needs a changing value.
  const Text milliseconds = numberToText(clockMilliseconds());
  // Pads on the left: 7 ms becomes "007".
  const Text millisecondsText = joinText(
      {repeatText(3 - textLength(milliseconds), Text("0")), milliseconds});
  const double seconds = dateTimeDifference(currentDateTime(),
                                            textToDateTime(Text("1970-01-01 08:00:00")), 8);
  const Text full = joinText({numberToText(seconds), millisecondsText});
  return secondsOnly ? textLeft(full, 10) : full;
}

}  // namespace velmorin
