/*
 * Runs a loopback HTTP server: an accept thread waits on the listening socket and starts one
 * thread per connection, each reading request heads and declared bodies in turn, recording them
 * under the shared mutex and handing them to the test's handler. A single eventfd, written by the
 * destructor, wakes every poll so threads end without waiting on their peers. The free functions
 * build answer bytes: status line with reason phrase, headers, Content-Length, or chunked coding.
 */
#include "support/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velmorin::testing {
namespace {

// A head that grows past this without its blank line ends reading on that connection instead of
// buffering without bound.
constexpr size_t kMaxHead = 64 * 1024;
// How long an orderly close waits for the peer to read the end and hang up; closing a socket
// that still holds unread input would send a reset instead of the end of the answer.
constexpr int kLingerForPeerMs = 2000;

// Strips spaces and tabs from both ends; e.g. "  a b\t" gives "a b", and all-blank input gives "".
std::string trimBlanks(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

// Case-insensitive equality for header names; the size check comes first so strncasecmp never
// reads past either view, which need not be NUL-terminated.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Unknown statuses get the generic phrase "Status", so any number still yields a well-formed
// status line.
const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 418: return "I'm a teapot";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

// Splits the request line on its first two spaces: "GET /a HTTP/1.1" gives method "GET" and target
// "/a"; with no space the whole line is the method and target stays empty. A header line without a
// colon is kept as a name with an empty value.
RawRequest parseHead(std::string head) {
  RawRequest request;
  size_t lineEnd = head.find("\r\n");
  request.requestLine = head.substr(0, lineEnd);
  size_t space1 = request.requestLine.find(' ');
  size_t space2 = request.requestLine.find(' ', space1 == std::string::npos ? 0 : space1 + 1);
  request.method = request.requestLine.substr(0, space1);
  if (space1 != std::string::npos)
    request.target = request.requestLine.substr(space1 + 1, space2 - space1 - 1);
  // The head passed in always ends with CR LF CR LF, so lineEnd is found and the loop stops at the
  // empty line before the end.
  size_t pos = lineEnd + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos || end == pos) break;
    std::string_view line(head.data() + pos, end - pos);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      request.headers.emplace_back(std::string(line), "");
    else
      request.headers.emplace_back(std::string(line.substr(0, colon)),
                                   trimBlanks(line.substr(colon + 1)));
    pos = end + 2;
  }
  request.head = std::move(head);
  return request;
}

}  // namespace

// Linear scan in arrival order, so a repeated header yields its first value.
std::string RawRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (sameName(key, name)) return value;
  return {};
}

std::vector<std::string> RawRequest::headersNamed(std::string_view name) const {
  std::vector<std::string> found;
  for (const auto& [key, value] : headers)
    if (sameName(key, name)) found.push_back(value);
  return found;
}

// State shared by the accept thread, every connection thread and the public methods; mutex guards
// connections, requests and accepted, and changed is signalled both when a request is recorded and
// when the server stops.
struct RawServer::Impl {
  struct Connection;

  RawHandler handler;
  int listenFd = -1;
  int stopFd = -1;  // an eventfd that becomes readable, for good, when the server stops
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptThread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  // A list, so each Connection keeps its address while more are added; its thread holds a
  // reference to it.
  std::list<Connection> connections;
  std::vector<RawRequest> requests;
  int accepted = 0;

  void acceptLoop();
  void serve(Connection& connection);
  // The notify wakes waitForRequests, which rechecks the count.
  void record(const RawRequest& request) {
    std::lock_guard lock(mutex);
    requests.push_back(request);
    changed.notify_all();
  }
  // Waits until fd is ready for `events` or the server stops; false when stopping.
  bool waitReady(int fd, short events, int timeoutMs = -1) const {
    // Polls fd together with stopFd; once stopFd is readable every wait returns false at once,
    // whatever fd's state.
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
      int n = poll(fds, 2, timeoutMs);
      if (n < 0 && errno == EINTR) continue;
      // A time-out gives n == 0 and so false too; readMore treats that like end of input.
      return n > 0 && fds[1].revents == 0 && !stopping;
    }
  }
};

// One accepted socket plus its serving thread; the handler sees it only through RawConnection.
struct RawServer::Impl::Connection : RawConnection {
  Impl* server = nullptr;
  int fd = -1;  // only the connection's own thread uses or closes it
  int id = 0;
  bool closed = false;  // close() or reset() asked; only the connection's thread touches it
  bool broken = false;
  std::thread thread;

  // Waits for room before each non-blocking send and loops through partial writes; any failure or
  // a stop marks the connection broken, so every later call returns false at once.
  bool send(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (broken || closed || !server->waitReady(fd, POLLOUT)) return fail();
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return fail();
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return !broken;
  }

  // A chunk of 0 becomes 1 so the loop always advances; pauses come only between pieces, so 10
  // bytes in chunks of 4 go out as 4, 4, 2 with two pauses.
  bool sendSlowly(std::string_view bytes, size_t chunk,
                  std::chrono::milliseconds interval) override {
    chunk = std::max<size_t>(chunk, 1);
    while (!bytes.empty()) {
      size_t n = std::min(chunk, bytes.size());
      if (!send(bytes.substr(0, n))) return false;
      bytes.remove_prefix(n);
      if (!bytes.empty() && !pause(interval)) return false;
    }
    return true;
  }

  // Sleeps on the server's condition variable so the destructor's notify cuts the wait short;
  // returns false if the server stopped or an earlier send broke the connection.
  bool pause(std::chrono::milliseconds duration) override {
    std::unique_lock lock(server->mutex);
    server->changed.wait_for(lock, duration, [&] { return server->stopping.load(); });
    return !server->stopping && !broken;
  }

  // Half-close: the peer sees the end of the answer, while serve can still drain its input before
  // closing the descriptor.
  void close() override {
    if (closed) return;
    closed = true;
    shutdown(fd, SHUT_WR);
  }

  // SO_LINGER on with zero seconds makes close send a reset and drop unsent data; fd becomes -1 so
  // serve and readMore leave it alone afterwards.
  void reset() override {
    if (closed) return;
    closed = true;
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
    fd = -1;
  }

  int number() const override { return id; }

  bool fail() {
    broken = true;
    return false;
  }

  // Reads one request (head and declared body) into `request`; false at the end of input.
  bool readRequest(std::string& buffer, RawRequest& request) {
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead || !readMore(buffer)) return false;
    }
    request = parseHead(buffer.substr(0, headEnd + 4));
    buffer.erase(0, headEnd + 4);
    size_t bodySize = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
    while (buffer.size() < bodySize)
      if (!readMore(buffer)) return false;
    request.body = buffer.substr(0, bodySize);
    buffer.erase(0, bodySize);
    return true;
  }

  // One recv of at most 16 KiB after waiting; false on stop, time-out, a reset connection (fd -1),
  // or the peer's end of input.
  bool readMore(std::string& buffer, int timeoutMs = -1) {
    if (fd < 0 || !server->waitReady(fd, POLLIN, timeoutMs)) return false;
    char chunk[16384];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  }
};

// Serves requests in order on one connection until input ends, the server stops, or the handler
// closes, resets or breaks it; index counts requests on this connection from 1.
void RawServer::Impl::serve(Connection& connection) {
  std::string buffer;
  for (int index = 1; !stopping; ++index) {
    RawRequest request;
    if (!connection.readRequest(buffer, request)) break;
    request.connection = connection.id;
    request.onConnection = index;
    request.received = std::chrono::steady_clock::now();
    // Recorded before the handler runs, so waitForRequests sees a request even while its handler
    // is still pausing or sending slowly.
    record(request);
    handler(request, connection);
    if (connection.closed || connection.broken) break;
  }
  if (connection.closed && connection.fd >= 0) {
    // After an orderly close, drain until the peer hangs up (or a short while passes).
    std::string discard;
    // Reading until the peer hangs up keeps unread input from turning the close into a reset; the
    // drain also stops at 1 MiB, after kLingerForPeerMs of silence, or on stop.
    while (discard.size() < (1u << 20) && connection.readMore(discard, kLingerForPeerMs)) {
    }
  }
  if (connection.fd >= 0) ::close(connection.fd);
  connection.fd = -1;
}

// Connections are added under the mutex, which also guards accepted for connectionCount; a failed
// accept4 just goes back to waiting.
void RawServer::Impl::acceptLoop() {
  while (waitReady(listenFd, POLLIN)) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex);
    Connection& connection = connections.emplace_back();
    connection.server = this;
    connection.fd = fd;
    connection.id = ++accepted;
    // The thread captures a reference into the list, which stays valid because list elements never
    // move.
    connection.thread = std::thread([this, &connection] { serve(connection); });
  }
}

// Binds port 0 on the loopback address so the system picks a free port, which getsockname reads
// back; a failed bind, listen or getsockname closes both descriptors before throwing.
RawServer::RawServer(RawHandler handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  impl_->stopFd = eventfd(0, EFD_CLOEXEC);
  if (impl_->listenFd < 0 || impl_->stopFd < 0) throw std::runtime_error("raw server: socket");
  int on = 1;
  setsockopt(impl_->listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(impl_->listenFd, 64) != 0 ||
      getsockname(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(impl_->listenFd);
    ::close(impl_->stopFd);
    throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
  }
  impl_->port = ntohs(address.sin_port);
  // The thread captures the raw Impl pointer, which outlives it because the destructor joins the
  // thread before impl_ goes.
  impl_->acceptThread = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
}

// Stop order: set stopping, make stopFd readable for every poll, wake pauses on changed, then join
// the accept thread before the connection threads so the list no longer grows. Taking the mutex
// around the notify means a pause that checked stopping just before cannot miss the wake-up.
RawServer::~RawServer() {
  impl_->stopping = true;
  uint64_t one = 1;
  (void)!write(impl_->stopFd, &one, sizeof one);
  {
    std::lock_guard lock(impl_->mutex);
    impl_->changed.notify_all();
  }
  impl_->acceptThread.join();
  // No new connection can appear now; every connection thread sees the stop in its next poll.
  for (auto& connection : impl_->connections) connection.thread.join();
  ::close(impl_->listenFd);
  ::close(impl_->stopFd);
}

int RawServer::port() const { return impl_->port; }

std::string RawServer::url(std::string_view path, std::string_view host) const {
  std::string text = "http://";
  text.append(host).append(":").append(std::to_string(impl_->port));
  if (path.empty() || path.front() != '/') text += '/';
  text.append(path);
  return text;
}

// Returns a copy so the caller can read it while connection threads keep appending.
std::vector<RawRequest> RawServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

int RawServer::connectionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

// Returns at once if enough requests already arrived; otherwise the predicate is rechecked on each
// notify from record.
bool RawServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

std::string answerHead(int status, const RawHeaders& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  return head + "\r\n";
}

// Headers are copied so a test-given Content-Length, even a wrong one, is kept as is; otherwise
// the body's real size is appended last.
std::string answer(int status, std::string_view body, const RawHeaders& headers) {
  RawHeaders all = headers;
  bool hasLength = std::any_of(all.begin(), all.end(), [](const auto& header) {
    return sameName(header.first, "Content-Length");
  });
  if (!hasLength) all.emplace_back("Content-Length", std::to_string(body.size()));
  return answerHead(status, all) + std::string(body);
}

// Each chunk size is written in lowercase hex without leading zeros: a 20-byte body with chunkSize
// 16 gives "10" and 16 bytes, "4" and 4 bytes, then "0\r\n\r\n". An empty body yields only the
// last chunk.
std::string chunked(std::string_view body, size_t chunkSize) {
  static const char* digits = "0123456789abcdef";
  chunkSize = std::max<size_t>(chunkSize, 1);
  std::string out;
  while (!body.empty()) {
    size_t n = std::min(chunkSize, body.size());
    std::string hex;
    for (size_t v = n; v; v >>= 4) hex.insert(hex.begin(), digits[v & 15]);
    out += hex + "\r\n";
    out.append(body.substr(0, n));
    out += "\r\n";
    body.remove_prefix(n);
  }
  return out + "0\r\n\r\n";
}

}  // namespace velmorin::testing
