#pragma once
// A scripted HTTP server on raw sockets, for byte control over what a client receives:
// cut bodies, wrong lengths, stray answers, stalls, resets. It listens on 127.0.0.1 at a free
// port (so "127.0.0.1" and "localhost" both reach it), reads request heads one after another
// on each connection (keep-alive), records every request, and lets a per-test handler answer
// with exact bytes. Each connection runs on its own thread; the destructor stops everything
// without waiting for pauses or slow sends to finish.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorin::testing {

using RawHeaders = std::vector<std::pair<std::string, std::string>>;

struct RawRequest {
  int connection = 0;       // 1-based, in the order the server accepted connections
  int onConnection = 0;     // 1-based position of this request on its connection
  std::string requestLine;  // e.g. "GET /1.jpg HTTP/1.1", without CR LF
  std::string method;
  std::string target;  // as sent: path and query
  RawHeaders headers;  // in arrival order, values without surrounding blanks
  std::string head;    // the exact bytes of the head, final blank line included
  std::string body;    // read when the request declared a Content-Length
  std::chrono::steady_clock::time_point received;

  // The first header of that name (case-insensitive), or "" when absent.
  std::string header(std::string_view name) const;
  // Every header of that name, in order (e.g. to count Cookie lines).
  std::vector<std::string> headersNamed(std::string_view name) const;
  std::string host() const { return header("Host"); }
};

// What a handler does to the connection its request came on. Every call returns false once
// the peer has gone or the server is stopping; later sends are then no-ops.
class RawConnection {
 public:
  virtual ~RawConnection() = default;
  virtual bool send(std::string_view bytes) = 0;
  // `chunk` bytes, then a pause of `interval`, until all are sent.
  virtual bool sendSlowly(std::string_view bytes, size_t chunk,
                          std::chrono::milliseconds interval) = 0;
  // Waits without sending; ends early when the server stops.
  virtual bool pause(std::chrono::milliseconds duration) = 0;
  // Orderly close (FIN) after what was sent; no further request is read.
  virtual void close() = 0;
  // Abortive close: SO_LINGER 0, so the peer sees a reset; unsent bytes are dropped.
  virtual void reset() = 0;
  virtual int number() const = 0;
};

// Called on the connection's thread for each request; when it returns without closing, the
// next request head is read from the same connection.
using RawHandler = std::function<void(const RawRequest&, RawConnection&)>;

class RawServer {
 public:
  explicit RawServer(RawHandler handler);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const;
  // "http://HOST:PORT" + path, e.g. url("/1.jpg", "localhost").
  std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;

  // Every request received so far, in arrival order.
  std::vector<RawRequest> requests() const;
  int connectionCount() const;
  // Waits until at least `count` requests arrived; false on time-out.
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Answer builders. The reason phrase is the usual one for the status ("OK", "Partial
// Content", ...). `answer` adds "Content-Length: body.size()" unless headers carry one.
std::string answerHead(int status, const RawHeaders& headers = {});
std::string answer(int status, std::string_view body, const RawHeaders& headers = {});
// The body in chunked transfer coding: chunks of at most `chunkSize`, then the last chunk.
std::string chunked(std::string_view body, size_t chunkSize);

}  // namespace velmorin::testing
