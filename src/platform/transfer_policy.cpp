/*
 * Runs each transfer under the installed policy. It waits a drawn sleep before the request, then
 * repeats the transfer while it shows passing trouble and tries remain. Each wait between tries is
 * the answer's Retry-After if it can be read, else a jittered doubling back-off, and never less
 * than a slow-down floor after a 418. The policy lives in one shared pointer that
 * setTransferPolicy replaces and transferPolicy reads. Sleep options such as "1-2.5" are parsed
 * here as well.
 */
#include "platform/transfer_policy.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "platform/header_block.h"

namespace velmorin {
namespace {

// Caps in seconds: the back-off and the wait a Retry-After can ask for.
constexpr double kLongestBackoff = 60;
constexpr double kLongestRetryAfter = 600;

std::shared_ptr<const TransferPolicy>& installedPolicy() {
  static std::shared_ptr<const TransferPolicy> policy;
  return policy;
}

// One decimal number, nothing else; false otherwise.
bool parseSeconds(const std::string& text, double* out) {
  // Only digits and dots are allowed, so "-1" is refused; "1.2.3" fails because strtod stops at
  // the second dot, and "." fails because it reads nothing.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(*out);
}

// A number from [0, 1), for jitter and --sleep ranges.
double draw() {
  // Each thread seeds its own generator once and draws from it alone.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

void pause(const TransferPolicy& policy, double seconds) {
  // A wait function hears every value, zero included; the thread only sleeps for a positive wait.
  if (policy.wait)
    policy.wait(seconds);
  else if (seconds > 0)
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The back-off's first wait in seconds: 1, or VELMORIN_BACKOFF_MS (for tests).
double backoffBase() {
  // Example: "250" gives a 0.25 s base.
  if (const char* ms = std::getenv("VELMORIN_BACKOFF_MS"); ms != nullptr && *ms != '\0')
    return std::strtod(ms, nullptr) / 1000;
  return 1;
}

}  // namespace

std::string passingTrouble(const TransferResult& r) {
  if (r.passing) return r.cause;
  if (r.stage == TransferStage::answered && isTransientStatus(r.status)) return statusWords(r);
  return std::string();
}

TransferResult runWithPolicy(const TransferPolicy& policy, const std::string& url,
                             const std::function<TransferResult()>& once, bool photo) {
  if (photo) {
    // Example: sleepMin 1, sleepMax 3 and a draw of 0.5 give a 2 s wait.
    pause(policy, policy.sleepMin + (policy.sleepMax - policy.sleepMin) * draw());
  } else {
    const double seconds = policy.requestSleepMin +
                           (policy.requestSleepMax - policy.requestSleepMin) * draw();
    if (policy.onRequestPause) policy.onRequestPause(seconds);
    pause(policy, seconds);
  }
  // A negative retries value still means one try.
  const int tries = 1 + std::max(0, policy.retries);
  for (int attempt = 1;; ++attempt) {
    TransferResult result = once();
    if (policy.onTry) {
      const bool answered = result.stage == TransferStage::answered;
      policy.onTry({.url = url,
                    .status = answered ? result.status : 0,
                    .statusLine = answered ? statusWords(result) : std::string(),
                    .cause = result.cause});
    }
    // onTry has already heard of this try before tries is set on the result.
    result.tries = attempt;
    std::string trouble = passingTrouble(result);
    if (trouble.empty() && photo && policy.photoTrouble) trouble = policy.photoTrouble(result);
    if (trouble.empty() || attempt >= tries) return result;
    std::optional<double> wait;
    if (result.stage == TransferStage::answered) {
      // Retry-After is only looked for on an answer that arrived; a transport failure always takes
      // the back-off.
      if (const auto value = answerHeaderValue(result.headerBlock, "Retry-After"))
        wait = retryAfterSeconds(*value, std::time(nullptr));
    }
    // Example: base 1 s, attempt 2, jitter 0.5 give a 2 s wait.
    double seconds = wait ? *wait : backoffSeconds(attempt, draw());
    // The service's own "too many requests" clears only after some seconds.
    if (result.stage == TransferStage::answered && result.status == 418)
      seconds = std::max(seconds, slowDownSeconds(draw()));
    const RetryNotice notice{.url = url,
                             .attempt = attempt + 1,
                             .attempts = tries,
                             .waitSeconds = seconds,
                             .cause = trouble};
    if (policy.onRetry) policy.onRetry(notice);
    pause(policy, notice.waitSeconds);
  }
}

void setTransferPolicy(std::optional<TransferPolicy> policy) {
  installedPolicy() = policy ? std::make_shared<const TransferPolicy>(std::move(*policy)) : nullptr;
}

const TransferPolicy* transferPolicy() { return installedPolicy().get(); }

bool isTransientStatus(long status) {
  switch (status) {
    case 408:
    case 418:
    case 429:
    case 432:
    case 500:
    case 502:
    case 503:
    case 504: return true;
    default: return false;
  }
}

// Clamping the retry to 1..32 keeps the power of two finite. Example: retry 3 with jitter 0 gives
// 4 × 0.75 = 3 s; retry 7 gives 64 s or more, capped at 60.
double backoffSeconds(int retry, double jitter) {
  const double doubled = backoffBase() * std::pow(2.0, std::clamp(retry, 1, 32) - 1);
  return std::min(kLongestBackoff, doubled * (0.75 + 0.5 * std::clamp(jitter, 0.0, 1.0)));
}

double slowDownSeconds(double jitter) {
  // Example: base 1 s with jitter 0.5 gives 5 s.
  return backoffBase() * (4 + 2 * std::clamp(jitter, 0.0, 1.0));
}

std::optional<double> retryAfterSeconds(std::string_view value, std::time_t now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  const std::string text(value);
  // All digits is delta-seconds: "120" gives 120 s, "900" gives 600 s.
  if (text.find_first_not_of("0123456789") == std::string::npos)
    return std::min(kLongestRetryAfter, std::strtod(text.c_str(), nullptr));
  // libcurl reads the date forms HTTP allows.
  const time_t when = curl_getdate(text.c_str(), nullptr);
  // Text that curl_getdate cannot read as a date is no wait at all, and the caller falls back to
  // the back-off.
  if (when == -1) return std::nullopt;
  return std::clamp(std::difftime(when, now), 0.0, kLongestRetryAfter);
}

bool parseSleep(const std::string& text, double* min, double* max) {
  // "2" sets both ends to 2 s; "-1" has an empty lower end, so it fails, as does "3-1".
  const auto dash = text.find('-');
  if (dash == std::string::npos) {
    if (!parseSeconds(text, min)) return false;
    *max = *min;
    return true;
  }
  return parseSeconds(text.substr(0, dash), min) && parseSeconds(text.substr(dash + 1), max) &&
         *min <= *max;
}

}  // namespace velmorin
