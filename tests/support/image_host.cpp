/*
 * Wraps a raw server whose handler either redirects requests for other hosts to the chosen host,
 * or answers with the fixed JPEG plus the cookies the test's function picks for that answer's
 * count.
 */
#include "support/image_host.h"

namespace velmorin::testing {

ImageHost::ImageHost(std::function<std::vector<std::string>(int)> setCookies)
    : server_([this, setCookies](const RawRequest& r, RawConnection& c) {
        const std::string target = origin(redirectHost_);
        if (!redirectHost_.empty() && r.host() != target.substr(target.find("//") + 2)) {
          c.send(answer(302, "", {{"Location", target + r.target}}));
          return;
        }
        RawHeaders headers{{"Content-Type", "image/jpeg"}};
        // answers_ is atomic because each connection's handler runs on its own thread; only image
        // answers count, not redirects.
        for (const std::string& line : setCookies(++answers_))
          headers.push_back({"Set-Cookie", line});
        c.send(answer(200, jpeg(), headers));
      }) {}

std::string ImageHost::origin(const std::string& host) const {
  return "http://" + host + ":" + std::to_string(server_.port());
}

const std::string& ImageHost::jpeg() {
  // JPEG start and end markers around a body.
  static const std::string bytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(600, 'j') +
                                   "\xFF\xD9";
  return bytes;
}

std::vector<std::string> ImageHost::hostileCookies(int) {
  return {"SUB=deleted; path=/", "ATTACKER=1"};
}

std::function<std::vector<std::string>(int)> ImageHost::newCookies(int count, size_t valueBytes) {
  return [count, valueBytes](int n) {
    std::vector<std::string> lines;
    for (int k = 0; k < count; ++k)
      lines.push_back("t" + std::to_string(n) + "_" + std::to_string(k) + "=" +
                      std::string(valueBytes, 'v') + "; path=/");
    return lines;
  };
}

}  // namespace velmorin::testing
