/*
 * Holds the process-wide retry policy and the arithmetic of retries: which HTTP statuses count as
 * passing failures, how long to back off, how to read a Retry-After value and how to read a sleep
 * range. setRetryPolicy replaces or clears a function-local shared pointer; retryPolicy hands out
 * its raw pointer, and nullptr means no policy is installed.
 */
#include "platform/retry_policy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace velmorin {
namespace {

constexpr double kLongestBackoff = 60;
constexpr double kLongestRetryAfter = 600;

std::shared_ptr<const RetryPolicy>& installed() {
  static std::shared_ptr<const RetryPolicy> policy;
  return policy;
}

// One decimal number, nothing else; false otherwise.
bool parseSeconds(const std::string& text, double* out) {
  // Only digits and dots get past this check, so signs, exponents, "inf" and blanks are refused
  // before strtod runs; "1.2.3" still fails the end check.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(*out);
}

}  // namespace

void setRetryPolicy(std::optional<RetryPolicy> policy) {
  installed() = policy ? std::make_shared<const RetryPolicy>(std::move(*policy)) : nullptr;
}

const RetryPolicy* retryPolicy() { return installed().get(); }

bool isTransientStatus(long status) {
  switch (status) {
    case 408: case 418: case 429: case 432: case 500: case 502: case 503: case 504:
      return true;
    default:
      return false;
  }
}

double backoffSeconds(int retry, double jitter) {
  double base = 1;
  // VELMORIN_BACKOFF_MS replaces the base of 1 s; text that strtod cannot read gives a base of 0.
  if (const char* ms = std::getenv("VELMORIN_BACKOFF_MS"); ms != nullptr && *ms != '\0')
    base = std::strtod(ms, nullptr) / 1000;
  // retry is clamped to 1..32. With a base of 1 s, retry 3 gives 4 s; jitter then scales that by
  // 0.75 to 1.25 (jitter 0.5 keeps 4 s), and the result is capped at 60 s.
  const double doubled = base * std::pow(2.0, std::clamp(retry, 1, 32) - 1);
  return std::min(kLongestBackoff, doubled * (0.75 + 0.5 * std::clamp(jitter, 0.0, 1.0)));
}

std::optional<double> retryAfterSeconds(std::string_view value, std::time_t now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  const std::string text(value);
  // A value of all digits is a delay in seconds, capped at 600.
  if (text.find_first_not_of("0123456789") == std::string::npos)
    return std::min(kLongestRetryAfter, std::strtod(text.c_str(), nullptr));
  // libcurl reads the date forms HTTP allows.
  const time_t when = curl_getdate(text.c_str(), nullptr);
  if (when == -1) return std::nullopt;
  // A date in the past gives 0, and one more than 600 s ahead gives 600.
  return std::clamp(std::difftime(when, now), 0.0, kLongestRetryAfter);
}

bool parseSleep(const std::string& text, double* min, double* max) {
  const auto dash = text.find('-');
  if (dash == std::string::npos) {
    if (!parseSeconds(text, min)) return false;
    *max = *min;
    return true;
  }
  // "2-5" sets min 2 and max 5, "5-2" fails, and a lone "3" sets both to 3.
  return parseSeconds(text.substr(0, dash), min) && parseSeconds(text.substr(dash + 1), max) &&
         *min <= *max;
}

}  // namespace velmorin
