// The pieces of the transfer policy: which answers are worth asking again, the back-off, what
// a Retry-After asks for, the --sleep values, and the waits runWithPolicy draws between tries.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/transfer_policy.h"
#include "support/saved_variable.h"

namespace velmorin {
namespace {

// Not every 5xx is asked again: 501 and 505 are final, while the 4xx answers 418 and 432 count as
// passing.
TEST(TransferPolicy, OnlyPassingTroubleIsAskedAgain) {
  for (long status : {408L, 418L, 429L, 432L, 500L, 502L, 503L, 504L})
    EXPECT_TRUE(isTransientStatus(status)) << status;
  for (long status : {0L, 200L, 206L, 301L, 400L, 401L, 403L, 404L, 410L, 501L, 505L, 520L})
    EXPECT_FALSE(isTransientStatus(status)) << status;
}

// Jitter 0.5 gives exactly 2^(retry-1) s; jitter 0 gives 0.75 of it and 0.999999 almost 1.25 of it
// (retry 3: 4 × 1.249999 = 4.999996). At retry 7, 64 × 0.75 = 48 stays under the cap, while 64 ×
// 1.2 = 76.8 is cut to 60.
TEST(TransferPolicy, BackoffDoublesWithJitterUpToAMinute) {
  testing::SavedVariable base("VELMORIN_BACKOFF_MS");
  ::unsetenv("VELMORIN_BACKOFF_MS");
  const struct {
    int retry;
    double jitter, seconds;
  } cases[] = {
      {1, 0.5, 1},    {2, 0.5, 2},   {3, 0.5, 4},
      {6, 0.5, 32},   {7, 0.5, 60},  {40, 0.5, 60},
      {1, 0.0, 0.75}, {2, 0.0, 1.5}, {3, 0.999999, 4.999996},
      {7, 0.0, 48},   {7, 0.9, 60},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(backoffSeconds(c.retry, c.jitter), c.seconds, 1e-4) << c.retry << " " << c.jitter;
  ::setenv("VELMORIN_BACKOFF_MS", "10", 1);
  EXPECT_NEAR(backoffSeconds(1, 0.5), 0.01, 1e-9);
  EXPECT_NEAR(backoffSeconds(3, 0.5), 0.04, 1e-9);
}

TEST(TransferPolicy, RetryAfterInSecondsOrAsADate) {
  const std::time_t now = 1445412480;  // Wed, 21 Oct 2015 07:28:00 GMT
  const struct {
    const char* value;
    std::optional<double> seconds;
  } cases[] = {
      {"2", 2},
      {" 120 ", 120},
      {"0", 0},
      {"100000", 600},  // at most ten minutes
      {"Wed, 21 Oct 2015 07:28:05 GMT", 5},
      {"Wednesday, 21-Oct-15 07:29:00 GMT", 60},
      {"Wed Oct 21 07:28:30 2015", 30},
      {"Wed, 21 Oct 2015 07:27:00 GMT", 0},  // already past
      {"Thu, 22 Oct 2015 07:28:00 GMT", 600},
      {"", std::nullopt},
      {"soon", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
  };
  // Both delays and dates are capped at 600 s, a date already past gives 0, and empty, word,
  // negative and fractional values give no answer at all.
  for (const auto& c : cases) EXPECT_EQ(retryAfterSeconds(c.value, now), c.seconds) << c.value;
}

// The text must match exactly: no leading space, no exponent, at most one dash, and a range's end
// not below its start.
TEST(TransferPolicy, SleepIsSecondsOrARange) {
  const struct {
    const char* text;
    bool ok;
    double min, max;
  } cases[] = {
      {"2", true, 2, 2},      {"0.5", true, 0.5, 0.5}, {"1-2.5", true, 1, 2.5}, {"0-0", true, 0, 0},
      {"2.5-1", false, 0, 0}, {"", false, 0, 0},       {"-1", false, 0, 0},     {"1-", false, 0, 0},
      {"a", false, 0, 0},     {"1e3", false, 0, 0},    {"1-2-3", false, 0, 0},  {" 1", false, 0, 0},
  };
  for (const auto& c : cases) {
    // The sentinels are read only when parsing succeeded.
    double min = -7, max = -7;
    EXPECT_EQ(parseSleep(c.text, &min, &max), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(min, c.min) << c.text;
      EXPECT_EQ(max, c.max) << c.text;
    }
  }
}

// An answer as the transfer core hands it to the policy.
TransferResult answered(long status, const std::string& extraLines = "") {
  TransferResult result;
  result.stage = TransferStage::answered;
  result.status = status;
  result.ok = status == 200;
  // The status line, any extra header lines, then the blank line that ends the block; only a 200
  // counts as ok.
  result.headerBlock = "HTTP/1.1 " + std::to_string(status) + " Status\r\n" + extraLines + "\r\n";
  return result;
}

// For a 418 the wait is the larger of a random 4-6 s and Retry-After, so 1 s is overruled and 9 s
// wins; a 429 takes Retry-After as it is.
TEST(TransferPolicy, WaitsBetweenTriesFollowTheAnswer) {
  testing::SavedVariable base("VELMORIN_BACKOFF_MS");
  ::unsetenv("VELMORIN_BACKOFF_MS");
  const struct {
    const char* name;
    long status;
    const char* lines;
    double least, most;  // the one wait before the second try, in seconds
  } cases[] = {
      {"503: the back-off", 503, "", 0.75, 1.25},
      {"429 with Retry-After", 429, "Retry-After: 3\r\n", 3, 3},
      {"418: a random 4-6 s", 418, "", 4, 6},
      {"418 with a shorter Retry-After", 418, "Retry-After: 1\r\n", 4, 6},
      {"418 with a longer Retry-After", 418, "Retry-After: 9\r\n", 9, 9},
      {"432: the back-off", 432, "", 0.75, 1.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> waits, told;
    // Two retries allow the second try, and an equal minimum and maximum make the request's own
    // pause exactly 1.5 s.
    const TransferPolicy policy{
        .retries = 2,
        .requestSleepMin = 1.5,
        .requestSleepMax = 1.5,
        .onRetry = [&](const RetryNotice& n) { told.push_back(n.waitSeconds); },
        .wait = [&](double seconds) { waits.push_back(seconds); }};
    int tries = 0;
    // The first call gets the case's answer and every later call gets a 200.
    const TransferResult result = runWithPolicy(policy, "http://127.0.0.1/ajax", [&] {
      return ++tries == 1 ? answered(c.status, c.lines) : answered(200);
    });
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.tries, 2);
    // The request's own pause, then the wait before the second try, both through the hook.
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0], 1.5);
    EXPECT_GE(waits[1], c.least);
    EXPECT_LE(waits[1], c.most);
    ASSERT_EQ(told.size(), 1u);
    // onRetry is told the same wait that the wait hook was given.
    EXPECT_EQ(told[0], waits[1]);
  }
}

// At the default base of 1000 ms the wait is 4 + 2 × jitter s (0.5 gives 5), and a jitter of 7 is
// held to 6. A base of 10 ms scales this by 0.01: 0.04 s, then 0.05 s; a 1 ms base with jitter 1
// gives 0.006 s.
TEST(TransferPolicy, TheLeastWaitOfA418FollowsTheBackoffBase) {
  testing::SavedVariable base("VELMORIN_BACKOFF_MS");
  const struct {
    const char* base;  // VELMORIN_BACKOFF_MS, nullptr unset
    double jitter, seconds;
  } cases[] = {
      {nullptr, 0, 4}, {nullptr, 0.5, 5}, {nullptr, 0.999999, 5.999998},
      {nullptr, 7, 6}, {"10", 0, 0.04},   {"10", 0.5, 0.05},
      {"1", 1, 0.006},
  };
  for (const auto& c : cases) {
    // Each case sets or clears the base; the saved variable puts the outer value back after the
    // loop.
    if (c.base != nullptr)
      ::setenv("VELMORIN_BACKOFF_MS", c.base, 1);
    else
      ::unsetenv("VELMORIN_BACKOFF_MS");
    EXPECT_NEAR(slowDownSeconds(c.jitter), c.seconds, 1e-6)
        << (c.base ? c.base : "unset") << " " << c.jitter;
  }
}

}  // namespace
}  // namespace velmorin
