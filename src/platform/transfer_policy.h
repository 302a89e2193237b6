#pragma once
// What a front end asks of every transfer besides the request itself: to ask again, after a
// back-off, for what failed for a passing reason; to wait before each request; to hear of
// each try. The command-line front end installs a policy; the desktop program installs none,
// so its old album walks keep their single try (its photo wall's API calls carry their own
// policy, see WallSession), and when nothing fails the requests go out exactly as without
// one.
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/transfer_core.h"

namespace velmorin {

// One retry about to happen: which try comes next, how long it waits first, and why.
struct RetryNotice {
  std::string url;
  int attempt = 0;   // the try that follows the wait: 2 for the first retry
  int attempts = 0;  // tries in all
  double waitSeconds = 0;
  std::string cause;  // why the last try failed, in plain words
};

// One try that ended, for a trace of every request (the engines' callers get the last
// try's outcome with their result): the address asked, and the answer's status (0 when
// none came) or why it failed.
struct TryNotice {
  std::string url;
  long status = 0;
  std::string statusLine;  // statusWords of the answer, "" when none came
  std::string cause;       // why it failed, in plain words; "" when the answer arrived whole
};

struct TransferPolicy {
  int retries = 0;             // further tries after the first
  double sleepMin = 0;         // seconds waited before every photo's image, drawn anew each time
  double sleepMax = 0;         // from [sleepMin, sleepMax]
  double requestSleepMin = 0;  // the same before every other request (the album's pages)
  double requestSleepMax = 0;
  std::function<void(const RetryNotice&)> onRetry{};  // told before each retry's wait
  std::function<void(const TryNotice&)> onTry{};      // told after each try (the -v trace)
  // Why a photo's image that arrived without a transport failure is still worth asking again
  // (its body cut short), or ""; nullptr: only the transfer's own failures count. A body that
  // went to a sink is judged by what the sink was given (TransferResult::sunk).
  std::function<std::string(const TransferResult&)> photoTrouble{};
  // told of each wait before a request (not a photo's) as it is drawn, in seconds
  std::function<void(double)> onRequestPause{};
  // Waits the sleeps and back-offs, in seconds (a walk's host, which a stop can cut short);
  // nullptr: the calling thread sleeps.
  std::function<void(double)> wait{};
};

// The policy every transfer consults; none (the default) means one try, no sleep and no
// notices. Install it before any walk starts.
void setTransferPolicy(std::optional<TransferPolicy> policy);
const TransferPolicy* transferPolicy();

// Runs one transfer to url under policy: the sleep (the photo sleep for a photo's image,
// else the request sleep), then once() until it succeeds, fails for good, or the retries
// are spent. A retry waits what the answer's Retry-After asks for, else the back-off;
// onRetry hears of it first, onTry of every try. A 418 waits at least slowDownSeconds. For a photo,
// photoTrouble judges a try that passingTrouble finds none in. The result's tries counts the tries
// made.
TransferResult runWithPolicy(const TransferPolicy& policy, const std::string& url,
                             const std::function<TransferResult()>& once, bool photo = false);

// Why a try is worth repeating, in plain words ("connection reset", "HTTP 503 Service
// Unavailable"), or "" when it is not: a success, or a failure that stays.
std::string passingTrouble(const TransferResult& result);

// Answers worth asking again: time-outs, rate limits and passing server trouble (408, 418,
// 429, 432, 500, 502, 503, 504). 404, 403 and every other status are answers.
bool isTransientStatus(long status);

// The wait before retry number retry (1 for the first): 1 s, 2 s, 4 s ... doubled each
// time, at most 60 s, spread by up to a quarter either way by jitter (from [0, 1)). The
// environment variable VELMORIN_BACKOFF_MS replaces the 1 s base (for tests).
double backoffSeconds(int retry, double jitter);

// The least a 418 (the service's "too many requests") waits before it is asked again: a
// random 4-6 s by jitter (from [0, 1)), on the back-off's base (VELMORIN_BACKOFF_MS).
double slowDownSeconds(double jitter);

// The wait a Retry-After value asks for: delta-seconds, or an HTTP date taken against now;
// a date in the past is 0; at most 600 s. nullopt when the value is neither.
std::optional<double> retryAfterSeconds(std::string_view value, std::time_t now);

// "2", "0.5" or a range "1-2.5" (seconds) as its lower and upper end. False when it is
// none of these, negative, or a range whose ends are the wrong way round.
bool parseSleep(const std::string& text, double* min, double* max);

}  // namespace velmorin
