#pragma once
// An image host for the tests of where the login goes: a raw server (reachable as
// 127.0.0.1 and as localhost) that answers every request with the same small JPEG and the
// Set-Cookie lines a test chooses for each answer.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "support/raw_server.h"

namespace velmorin::testing {

class ImageHost {
 public:
  // setCookies(n): the Set-Cookie values of the n-th answer (1-based).
  explicit ImageHost(std::function<std::vector<std::string>(int)> setCookies);

  // "http://HOST:PORT", the origin an album's pages name images under.
  std::string origin(const std::string& host) const;
  // From now on a request that names another host in its Host line is answered with a 302
  // to the same path on host (this server under that name); host's requests get the image.
  void redirectTo(const std::string& host) { redirectHost_ = host; }
  std::vector<RawRequest> requests() const { return server_.requests(); }

  // The bytes every answer carries.
  static const std::string& jpeg();
  // "SUB=deleted; path=/" and "ATTACKER=1": what a hostile host sets with every answer.
  static std::vector<std::string> hostileCookies(int);
  // count new cookies "t<n>_<k>=" + valueBytes bytes with the n-th answer.
  static std::function<std::vector<std::string>(int)> newCookies(int count, size_t valueBytes);

 private:
  std::atomic<int> answers_{0};
  std::string redirectHost_;  // set before the first request
  RawServer server_;
};

}  // namespace velmorin::testing
