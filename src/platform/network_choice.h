#pragma once
// How transfers reach the network when the caller names no proxy of its own: the proxy
// and download rate a front end chose for the whole run (velmorin-cli's --proxy and
// --limit-rate), else libcurl's proxy environment (http_proxy, https_proxy, all_proxy,
// no_proxy), as every other program of the user's desktop honours it.
#include <curl/curl.h>

#include <optional>
#include <string>

namespace velmorin {

struct NetworkChoice {
  // A proxy URL for every transfer ("http://host:port", "socks5h://host:port", ...), "" for
  // none at all; nullopt leaves the choice to the environment variables.
  std::optional<std::string> proxy;
  curl_off_t maxBytesPerSecond = 0;  // each transfer's download rate; 0 = unlimited
};

// The choice every later transfer follows. Install it before any walk starts.
void setNetworkChoice(const NetworkChoice& choice);

// Sets the proxy and rate of one transfer on a freshly reset handle: sessionProxy
// ("host:port", from the request layers) when given, else the run's choice; with neither,
// the handle is left to libcurl's environment variables.
void applyNetworkChoice(CURL* easy, const std::string& sessionProxy);

// With a rate chosen, waits after a transfer on easy until its bytes took at least as long
// as the rate allows: libcurl paces a download only over seconds, so a photo smaller than
// that would otherwise arrive at full speed.
void keepToRate(CURL* easy);

// A rate as people write it: bytes per second, or with a suffix k, M or G (1024-based,
// any case), fractions allowed: "500k", "2M", "1.5m", "65536". nullopt when it is none of
// these or not above 0.
std::optional<curl_off_t> parseRate(const std::string& text);

}  // namespace velmorin
