// The pieces of the transfer policy: which answers are worth asking again, the back-off, what
// a Retry-After asks for, and the --sleep values.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/transfer_policy.h"
#include "support/saved_variable.h"

namespace velmorin {
namespace {

TEST(TransferPolicy, OnlyPassingTroubleIsAskedAgain) {
  for (long status : {408L, 418L, 429L, 432L, 500L, 502L, 503L, 504L})
    EXPECT_TRUE(isTransientStatus(status)) << status;
  for (long status : {0L, 200L, 206L, 301L, 400L, 401L, 403L, 404L, 410L, 501L, 505L, 520L})
    EXPECT_FALSE(isTransientStatus(status)) << status;
}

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
  for (const auto& c : cases) EXPECT_EQ(retryAfterSeconds(c.value, now), c.seconds) << c.value;
}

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
    double min = -7, max = -7;
    EXPECT_EQ(parseSleep(c.text, &min, &max), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(min, c.min) << c.text;
      EXPECT_EQ(max, c.max) << c.text;
    }
  }
}

}  // namespace
}  // namespace velmorin
