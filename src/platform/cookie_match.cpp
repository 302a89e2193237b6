#include "platform/cookie_match.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/unique_fd.h"
#include "platform/curl_handles.h"
#include "platform/parsed_url.h"

namespace velmorin {
namespace {

// libcurl has no call that answers "which cookies go to this URL" other than sending a
// request. So it sends one over a Unix socket in a folder of our own (mode 0700, so no other
// user reaches it) to a one-shot reader that takes only a connection of this process (its
// peer credentials), reads the request head and hangs up.
class ProbeSocket {
 public:
  ProbeSocket() {
    std::string folder = (std::filesystem::temp_directory_path() / "velmorin-match-XXXXXX");
    if (::mkdtemp(folder.data()) == nullptr) return;
    folder_ = folder;
    path_ = folder_ + "/socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    socket_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket_.valid() ||
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_.get(), 4) != 0)
      return;
    reader_ = std::thread([this] { readOneRequest(); });
  }
  ~ProbeSocket() {
    if (reader_.joinable()) reader_.join();
    socket_.reset();
    if (!path_.empty()) ::unlink(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  ProbeSocket(const ProbeSocket&) = delete;
  ProbeSocket& operator=(const ProbeSocket&) = delete;

  bool ready() const { return reader_.joinable(); }
  const std::string& path() const { return path_; }
  // What the one connection sent up to the end of its header block; waits for the reader.
  std::string request() {
    if (reader_.joinable()) reader_.join();
    return received_;
  }

 private:
  void readOneRequest() {
    pollfd wait{.fd = socket_.get(), .events = POLLIN, .revents = 0};
    while (::poll(&wait, 1, kWaitMs) > 0) {
      // Closed without an answer: libcurl ends with "empty reply".
      const UniqueFd peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer.valid()) return;
      ucred credentials{};
      socklen_t length = sizeof credentials;
      if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
          credentials.pid != ::getpid())
        continue;
      char buffer[4096];
      pollfd data{.fd = peer.get(), .events = POLLIN, .revents = 0};
      while (received_.find("\r\n\r\n") == std::string::npos && ::poll(&data, 1, kWaitMs) > 0) {
        const ssize_t n = ::recv(peer.get(), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received_.append(buffer, static_cast<size_t>(n));
      }
      return;
    }
  }

  static constexpr int kWaitMs = 5000;
  std::string folder_, path_;
  UniqueFd socket_;
  std::thread reader_;
  std::string received_;
};

std::string cookieHeader(const std::string& headers) {
  const std::string name = "\r\nCookie: ";
  const auto start = headers.find(name);
  if (start == std::string::npos) return std::string();
  const auto from = start + name.size();
  return headers.substr(from, headers.find("\r\n", from) - from);
}

// The request is composed as plain http (a TLS handshake would hide it), so for an https
// address the secure-only flag of each line is cleared: those cookies do go to it.
std::string forPlainRequest(std::string line, bool https) {
  if (!https) return line;
  size_t field = line.find('\t');
  for (int i = 1; i < 3 && field != std::string::npos; ++i) field = line.find('\t', field + 1);
  if (field == std::string::npos) return line;  // not a seven-field line
  const size_t end = line.find('\t', field + 1);
  if (end != std::string::npos) line.replace(field + 1, end - field - 1, "FALSE");
  return line;
}

bool isCookieLine(const std::string& line) {
  if (line.empty()) return false;
  return line[0] != '#' || line.rfind("#HttpOnly_", 0) == 0;
}

}  // namespace

bool matchCookies(const std::vector<std::string>& lines, const std::string& address,
                  std::string* pairs, std::string* error) {
  const std::optional<ParsedUrl> url = parseUrl(address);
  if (!url) {
    *error = "not an address: " + address;
    return false;
  }
  // Host, port and path decide the match; the query goes with the path as libcurl sees it.
  std::string path = url->path;
  if (url->query) path += "?" + *url->query;
  const std::string plainUrl = requestAddress(false, url->host, url->port, path);

  ProbeSocket probe;
  if (!probe.ready()) {
    *error = std::string("cannot make a socket to match cookies: ") + std::strerror(errno);
    return false;
  }
  EasyHandle curl(curl_easy_init());
  curl_easy_setopt(curl.get(), CURLOPT_COOKIEFILE, "");  // the cookie engine, empty
  for (const std::string& line : lines)
    if (isCookieLine(line))
      curl_easy_setopt(curl.get(), CURLOPT_COOKIELIST, forPlainRequest(line, url->secure).c_str());
  curl_easy_setopt(curl.get(), CURLOPT_URL, plainUrl.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_UNIX_SOCKET_PATH, probe.path().c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_perform(curl.get());  // ends with "empty reply": only the request matters
  curl.reset();                   // before the list it was given

  const std::string request = probe.request();
  if (request.empty()) {
    *error = "could not match the cookies against " + address;
    return false;
  }
  *pairs = cookieHeader(request);
  return true;
}

}  // namespace velmorin
