#pragma once
// A TCP relay on 127.0.0.1 that delays every byte by a fixed time in each direction (a
// simulated round trip of twice that), and counts what passes: connections, and the TLS
// handshakes the clients begin, full or resuming an earlier session.
#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace velmorin::bench {

class DelayRelay {
 public:
  // Listens at once (so port() can be handed out); relays to upstreamPort once it is set.
  explicit DelayRelay(std::chrono::milliseconds oneWay);
  ~DelayRelay();
  DelayRelay(const DelayRelay&) = delete;
  DelayRelay& operator=(const DelayRelay&) = delete;

  int port() const { return port_; }
  void start(int upstreamPort);

  int connections() const { return connections_; }
  int tlsHandshakes() const { return handshakes_; }
  int tlsResumptions() const { return resumptions_; }  // of the handshakes above
  void resetCounts();

 private:
  struct Link;
  void acceptLoop();
  void pump(int from, int to, bool client);
  void noteClientHello(const unsigned char* data, size_t size);

  std::chrono::milliseconds oneWay_;
  int listenFd_ = -1, stopFd_ = -1, port_ = 0, upstream_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0}, handshakes_{0}, resumptions_{0};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::list<std::thread> pumps_;
  std::list<int> sockets_;
};

}  // namespace velmorin::bench
