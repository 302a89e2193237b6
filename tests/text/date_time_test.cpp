/*
 * Tests text-to-DateTime parsing, the current time and dateTimeDifference. The expected values
 * treat a DateTime as a day count from 1899-12-30, with the time of day as a fraction. Invalid
 * input falls back to the earliest date rather than failing, and differences are whole counts in a
 * chosen unit, limited to the 32-bit range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "text/text_ops.h"

namespace velmorin {
namespace {

// The value the 100-01-01 case parses to, which is also what every invalid input returns.
constexpr DateTime kEarliest = -657434;

TEST(TextToDateTime, ValidDates) {
  const std::pair<Text, DateTime> cases[] = {
      {Text("1899-12-30 00:00:00"), 0},
      {Text("1899-12-31 12:00:00"), 1.5},
      {Text("1970-01-01 08:00:00"), 25569 + 8.0 / 24},
      {Text("100-01-01 00:00:00"), kEarliest},
      {Text("9999-12-31 00:00:00"), 2958465},
      {Text("2024-02-29 23:59:59"), 45351 + 86399.0 / 86400},
      {Text("2000-01-01"), 36526},
      {Text("2000/1/2 3:04"), 36527 + (3 * 60 + 4) / 1440.0},
      {Text(" 2000-01-01 00:00:01 "), 36526 + 1 / 86400.0},
  };
  // Example: "1899-12-31 12:00:00" is one day and a half after day zero, so 1.5. Surrounding
  // spaces are ignored, the time may be left out, and "/" separators with unpadded fields are
  // accepted.
  for (const auto& [t, expected] : cases) EXPECT_DOUBLE_EQ(textToDateTime(t), expected) << t;
}

TEST(TextToDateTime, UnparsableOrUnrealGivesTheEarliestDate) {
  const Text cases[] = {
      Text(""),
      Text("abc"),
      Text("2023-02-30 00:00:00"),
      Text("2023-02-29 00:00:00"),
      Text("1900-02-29 00:00:00"),
      Text("2023-13-01 00:00:00"),
      Text("2023-00-10 00:00:00"),
      Text("2023-04-31 00:00:00"),
      Text("2023-01-01 24:00:00"),
      Text("2023-01-01 23:60:00"),
      Text("2023-01-01 23:00:60"),
      Text("2023-01-01x"),
      Text("2023-01-01 12"),
      Text("2023-01/01"),
      Text("99-01-01 00:00:00"),
      Text("12023-01-01 00:00:00"),
      Text("-2023-01-01 00:00:00"),
  };
  // The rejected cases include impossible calendar dates (1900 is not a leap year), the hour 24,
  // trailing text, mixed separators, and years that are not three or four digits.
  for (const auto& t : cases) EXPECT_EQ(textToDateTime(t), kEarliest) << '"' << t << '"';
}

TEST(CurrentDateTime, LocalTimeInWholeSeconds) {
  std::time_t before = std::time(nullptr);
  DateTime now = currentDateTime();
  std::tm local{};
  localtime_r(&before, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  // Scaled to seconds, the value must sit within a millisecond of a whole number, which shows it
  // is stored in whole seconds.
  double seconds = now * 86400;
  EXPECT_NEAR(seconds, std::round(seconds), 1e-3);
  // The local time taken just before the call, printed and parsed back, must be at most 2 seconds
  // earlier than now, allowing for a tick in between.
  double apart = dateTimeDifference(now, textToDateTime(Text::fromBytes(buf)), 8);
  EXPECT_GE(apart, 0);
  EXPECT_LE(apart, 2);
}

TEST(DateTimeDifference, SecondsWithTheNudgeAfterMultiplying) {
  DateTime base = textToDateTime(Text("1970-01-01 08:00:00"));
  DateTime plus1 = textToDateTime(Text("1970-01-01 08:00:01"));
  DateTime plus2 = textToDateTime(Text("1970-01-01 08:00:02"));
  EXPECT_EQ(dateTimeDifference(plus1, base, 8), 1);
  EXPECT_EQ(dateTimeDifference(base, plus1, 8), 0);  // -0.99999... truncates to 0
  EXPECT_EQ(dateTimeDifference(base, plus2, 8), -1);
  EXPECT_EQ(dateTimeDifference(base, base, 8), 0);
  DateTime later = textToDateTime(Text("2023-06-01 12:34:56"));
  // Unit 8 gives whole seconds as a double: the full span from 1970-01-01 08:00:00 to 2023-06-01
  // 12:34:56.
  EXPECT_EQ(dateTimeDifference(later, base, 8), 1685594096.0);
}

TEST(DateTimeDifference, Units) {
  DateTime a = textToDateTime(Text("2024-03-15 10:00:00"));
  DateTime b = textToDateTime(Text("2023-11-20 12:00:00"));
  double d = a - b;  // 115 days 22 hours
  EXPECT_EQ(dateTimeDifference(a, b, 1), 1);
  EXPECT_EQ(dateTimeDifference(a, b, 0), 1);  // below 1 counts as years
  EXPECT_EQ(dateTimeDifference(a, b, 2), 1);  // 4 + 0 - 3
  // Months come from the calendar fields alone: (2024 - 2023) * 12 + 3 - 11 = 4.
  EXPECT_EQ(dateTimeDifference(a, b, 3), 4);
  // Weeks truncate: 115 days 22 hours is about 16.6 weeks, so the result is 16, and -16 when the
  // order is swapped.
  EXPECT_EQ(dateTimeDifference(a, b, 4), 16);
  EXPECT_EQ(dateTimeDifference(b, a, 4), -16);
  EXPECT_DOUBLE_EQ(dateTimeDifference(a, b, 5), d);
  EXPECT_EQ(dateTimeDifference(a, b, 6), 115 * 24 + 22);
  EXPECT_EQ(dateTimeDifference(a, b, 7), (115 * 24 + 22) * 60);
  EXPECT_EQ(dateTimeDifference(a, b, 9), (115 * 24 + 22) * 3600);  // above 8 is seconds
  // The nudge pulls a negative whole count one step toward zero.
  EXPECT_EQ(dateTimeDifference(b, a, 6), -(115 * 24 + 22) + 1);
  // Equal dates give 0 for every unit, including 0 and 9, which fall outside the named units.
  for (int unit = 0; unit <= 9; ++unit) EXPECT_EQ(dateTimeDifference(a, a, unit), 0);
  // Calendar units look only at the calendar fields.
  DateTime newYearsEve = textToDateTime(Text("2023-12-31 23:59:59"));
  DateTime newYear = textToDateTime(Text("2024-01-01 00:00:00"));
  // One second apart across a year boundary still counts one year, one quarter and one month,
  // because those units compare only the calendar fields.
  EXPECT_EQ(dateTimeDifference(newYear, newYearsEve, 1), 1);
  EXPECT_EQ(dateTimeDifference(newYear, newYearsEve, 2), 1);
  EXPECT_EQ(dateTimeDifference(newYear, newYearsEve, 3), 1);
  EXPECT_EQ(dateTimeDifference(newYear, newYearsEve, 8), 1);
}

TEST(DateTimeDifference, BeyondThe32BitRangeSaturates) {
  DateTime first = textToDateTime(Text("100-01-01 00:00:00"));
  DateTime last = textToDateTime(Text("9999-12-31 00:00:00"));
  // The span of roughly 9900 years in seconds overflows 32 bits, so it is clamped to INT32_MAX,
  // and to INT32_MIN when reversed.
  EXPECT_EQ(dateTimeDifference(last, first, 8), 2147483647.0);
  EXPECT_EQ(dateTimeDifference(first, last, 8), -2147483648.0);
}

}  // namespace
}  // namespace velmorin
