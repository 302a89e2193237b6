/*
 * Keeps one run-wide network choice behind a mutex and applies it to individual libcurl easy
 * handles. setNetworkChoice writes the shared value; applyNetworkChoice and keepToRate each copy
 * or read it under the lock, so a transfer never holds the lock while it works. parseRate turns
 * user text into the byte rate stored in that choice.
 */
#include "platform/network_choice.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace velmorin {
namespace {

std::mutex guard;
NetworkChoice chosen;

}  // namespace

void setNetworkChoice(const NetworkChoice& choice) {
  const std::lock_guard lock(guard);
  chosen = choice;
}

void applyNetworkChoice(CURL* easy, const std::string& sessionProxy) {
  NetworkChoice choice;
  {
    const std::lock_guard lock(guard);
    choice = chosen;
  }
  if (!sessionProxy.empty()) {
    const std::string proxy = "http://" + sessionProxy;
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  } else if (choice.proxy) {
    // "" means a direct connection, whatever the environment says.
    curl_easy_setopt(easy, CURLOPT_PROXY, choice.proxy->c_str());
  }
  // No CURLOPT_PROXY at all: libcurl reads the *_proxy variables and no_proxy itself.
  if (choice.maxBytesPerSecond > 0)
    curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, choice.maxBytesPerSecond);
}

void keepToRate(CURL* easy) {
  curl_off_t rate = 0;
  {
    const std::lock_guard lock(guard);
    rate = chosen.maxBytesPerSecond;
  }
  if (rate <= 0) return;
  curl_off_t bytes = 0, micros = 0;
  curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
  curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &micros);
  // Seconds still owed: bytes divided by rate, minus the time already taken. For example, 512 KiB
  // at 256 KiB/s after 0.5 s gives 2 - 0.5 = 1.5 s of sleep.
  const double due = static_cast<double>(bytes) / static_cast<double>(rate) -
                     static_cast<double>(micros) / 1e6;
  if (due > 0) std::this_thread::sleep_for(std::chrono::duration<double>(due));
}

std::optional<curl_off_t> parseRate(const std::string& text) {
  // A sign or a leading blank is refused here because strtod would otherwise accept it, as in
  // "-1k" or " 5".
  if (text.empty() || text.front() == '-' || text.front() == '+' || text.front() == ' ')
    return std::nullopt;
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return std::nullopt;
  double unit = 1;
  const std::string suffix(end);
  // The rest must be exactly one unit letter; anything longer, such as "kb" or a trailing blank,
  // is refused.
  if (suffix == "k" || suffix == "K")
    unit = 1024;
  else if (suffix == "m" || suffix == "M")
    unit = 1024.0 * 1024;
  else if (suffix == "g" || suffix == "G")
    unit = 1024.0 * 1024 * 1024;
  else if (!suffix.empty())
    return std::nullopt;
  const double bytes = std::floor(number * unit);
  // Flooring makes "0.5" become 0 and so refused. The upper bound keeps the cast in range, and inf
  // or nan are refused.
  if (!std::isfinite(bytes) || bytes < 1 || bytes > 1e15) return std::nullopt;
  return static_cast<curl_off_t>(bytes);
}

}  // namespace velmorin
