/*
 * A loopback TCP relay that holds every byte for a fixed time in each direction and counts the TLS
 * ClientHellos that pass toward the server. The constructor binds the listening socket at once.
 * start() runs an accept thread that connects each client to the upstream port and starts two pump
 * threads, one per direction. Each pump reads into its own DelayLine, and a writer thread sends
 * each piece when it falls due. The destructor wakes the accept thread through an eventfd, shuts
 * down every relayed socket so the pumps end, and joins them all.
 */
#include "support/delay_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <string>
#include <vector>

namespace velmorin::bench {
namespace {

// TCP_NODELAY makes each piece go out as soon as the writer sends it, so Nagle coalescing adds no
// wait beyond the configured delay.
int loopbackSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Port 0 lets bind pick a free ephemeral port, which the constructor then reads back with
// getsockname.
sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// Bytes in flight in one direction: each piece leaves `delay` after it arrived.
struct DelayLine {
  std::mutex mutex;
  std::condition_variable ready;
  // Pieces are kept in arrival order with their arrival time. The empty piece is queued when recv
  // returns 0 or fails, and it tells the writer to half-close.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> pieces;  // "" = end
};

}  // namespace

DelayRelay::DelayRelay(std::chrono::milliseconds oneWay) : oneWay_(oneWay) {
  listenFd_ = loopbackSocket();
  sockaddr_in a = loopback(0);
  socklen_t size = sizeof a;
  bind(listenFd_, reinterpret_cast<sockaddr*>(&a), size);
  listen(listenFd_, 64);
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &size);
  port_ = ntohs(a.sin_port);
  // This eventfd exists only to wake the poll in acceptLoop from the destructor.
  stopFd_ = eventfd(0, EFD_CLOEXEC);
}

void DelayRelay::start(int upstreamPort) {
  upstream_ = upstreamPort;
  // upstream_ is written before the thread is created, so acceptLoop sees it; start is meant to be
  // called once.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

DelayRelay::~DelayRelay() {
  stopping_ = true;
  const uint64_t one = 1;
  (void)!write(stopFd_, &one, sizeof one);
  // The accept thread is joined first so that no new pumps or sockets are added while the lists
  // below are walked.
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard lock(mutex_);
    // SHUT_RDWR makes each blocked recv return, so every pump queues its end piece and leaves its
    // loop.
    for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
  }
  // Each pump joins its writer, which still sleeps until the due time of every queued piece, so
  // destruction can take up to oneWay_.
  for (std::thread& t : pumps_) t.join();
  for (int fd : sockets_) close(fd);
  close(listenFd_);
  close(stopFd_);
}

// These are three separate atomic stores, so a connection in progress can be counted partly before
// and partly after the reset.
void DelayRelay::resetCounts() {
  connections_ = 0;
  handshakes_ = 0;
  resumptions_ = 0;
}

void DelayRelay::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    // Stops on a poll error, on the eventfd wake-up, or when stopping_ is set.
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0 || stopping_) return;
    const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int server = loopbackSocket();
    sockaddr_in a = loopback(upstream_);
    // The upstream connect blocks. If it fails, the client is closed at once and not counted.
    if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(client);
      close(server);
      continue;
    }
    ++connections_;
    // The lock keeps sockets_ and pumps_ consistent with the destructor's walk over them.
    std::lock_guard lock(mutex_);
    sockets_.push_back(client);
    sockets_.push_back(server);
    // Only the client-to-server pump passes true, so only that direction is searched for a
    // ClientHello.
    pumps_.emplace_back([this, client, server] { pump(client, server, true); });
    pumps_.emplace_back([this, client, server] { pump(server, client, false); });
  }
}

// Reads `from` and writes to `to` each piece oneWay_ after it arrived.
void DelayRelay::pump(int from, int to, bool client) {
  // The line is shared between this reading loop and the writer thread below.
  auto line = std::make_shared<DelayLine>();
  std::thread writer([this, line, to] {
    for (;;) {
      std::unique_lock lock(line->mutex);
      line->ready.wait(lock, [&] { return !line->pieces.empty(); });
      auto [arrived, data] = std::move(line->pieces.front());
      line->pieces.pop_front();
      // The lock is released before sleeping so the reader can keep queueing pieces in the
      // meantime.
      lock.unlock();
      // Each piece keeps its spacing. For example, with 50 ms pieces arriving at 0 and 5 ms leave
      // at 50 and 55 ms. A slow send delays every later piece.
      std::this_thread::sleep_until(arrived + oneWay_);
      if (data.empty()) {
        // Only the write half is closed, so the peer sees the end while the other direction keeps
        // flowing.
        shutdown(to, SHUT_WR);
        return;
      }
      for (size_t done = 0; done < data.size();) {
        const ssize_t n = send(to, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
      }
    }
  });
  std::string hello;  // the client's first bytes, until its first TLS record is whole
  // The server-to-client direction never inspects its bytes.
  bool helloDone = !client;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = recv(from, buffer.data(), buffer.size(), 0);
    std::string data = n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
    if (!helloDone && n > 0) {
      hello += data;
      // A TLS record header is 5 bytes: type, 2-byte version, then a 2-byte length. A length of
      // 512 gives a whole record of 517 bytes.
      if (hello.size() >= 5) {
        const size_t record = 5 + (static_cast<unsigned char>(hello[3]) << 8 |
                                   static_cast<unsigned char>(hello[4]));
        // A first byte other than the handshake type ends the wait at once, so non-TLS traffic is
        // not buffered. noteClientHello then rejects it. Only the first record's bytes are passed
        // on.
        if (hello.size() >= record || hello[0] != 0x16) {
          noteClientHello(reinterpret_cast<const unsigned char*>(hello.data()),
                          std::min(record, hello.size()));
          helloDone = true;
        }
      }
    }
    {
      std::lock_guard lock(line->mutex);
      line->pieces.emplace_back(std::chrono::steady_clock::now(), data);
    }
    line->ready.notify_one();
    // The end piece was queued above, so the writer will see it, half-close and return before the
    // join.
    if (n <= 0) break;
  }
  writer.join();
}

// A TLS record holding a ClientHello: counts it, and whether it offers a session to resume
// (the pre_shared_key extension of TLS 1.3).
void DelayRelay::noteClientHello(const unsigned char* p, size_t size) {
  // After the 5-byte record header comes the handshake type at byte 5 and a 3-byte length, so the
  // ClientHello body starts at byte 9.
  if (size < 9 || p[0] != 0x16 || p[5] != 0x01) return;  // handshake record, ClientHello
  ++handshakes_;
  size_t at = 9 + 2 + 32;  // version, random
  // Reads a big-endian length of lengthBytes bytes, then moves past that many bytes. It returns
  // false if the length field or the skipped bytes run past size.
  auto skip = [&](int lengthBytes) {
    if (at + lengthBytes > size) return false;
    size_t n = 0;
    for (int i = 0; i < lengthBytes; ++i) n = n << 8 | p[at + i];
    at += lengthBytes + n;
    return at <= size;
  };
  // Skips session id (1-byte length), cipher suites (2-byte) and compression methods (1-byte),
  // then needs room for the 2-byte extensions length.
  if (!skip(1) || !skip(2) || !skip(1) || at + 2 > size) return;  // session id, suites, compression
  // end is capped at size, so the extension headers read in the loop stay inside the buffer.
  const size_t end = std::min(size, at + 2 + (p[at] << 8 | p[at + 1]));
  at += 2;
  while (at + 4 <= end) {
    const int type = p[at] << 8 | p[at + 1];
    const size_t length = p[at + 2] << 8 | p[at + 3];
    // Extension type 41 is counted once per hello, and the search stops there.
    if (type == 41) {
      ++resumptions_;
      return;
    }
    // A length that jumps past end ends the loop.
    at += 4 + length;
  }
}

}  // namespace velmorin::bench
