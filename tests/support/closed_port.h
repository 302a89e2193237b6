#pragma once
// A loopback port that refuses connections for as long as it is held: its socket is bound and
// never listens, so no server that another test starts meanwhile can be given the same port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "base/unique_fd.h"

namespace velmorin::testing {

class ClosedPort {
 public:
  ClosedPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    if (socket_.valid() && ::bind(socket_.get(), any, length) == 0 &&
        ::getsockname(socket_.get(), any, &length) == 0)
      port_ = ntohs(address.sin_port);
  }

  // The port; 0 when none could be had (nothing listens on port 0 either).
  int port() const { return port_; }
  // Lets the port go, for a server that is to listen there next.
  void release() { socket_.reset(); }

 private:
  UniqueFd socket_;
  int port_ = 0;
};

}  // namespace velmorin::testing
