#include "platform/connection_guard.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace velmorin {
namespace {

// The sockets of this thread's connections. Plain data, so it never dies before the
// thread's multi handle closes its connections at thread exit.
struct SocketEntry {
  curl_socket_t fd;
  int localPort;  // 0 until asked
  bool used;      // carried an exchange already
  bool doomed;    // held bytes beyond an answer
};
constexpr int kTracked = 64;
thread_local SocketEntry sockets[kTracked];
thread_local int socketCount = 0;

SocketEntry* entryOf(curl_socket_t fd) {
  for (int i = 0; i < socketCount; ++i)
    if (sockets[i].fd == fd) return &sockets[i];
  return nullptr;
}

int localPortOf(curl_socket_t fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return -1;
}

SocketEntry* entryOfPort(int port) {
  for (int i = 0; i < socketCount; ++i) {
    if (sockets[i].localPort == 0) sockets[i].localPort = localPortOf(sockets[i].fd);
    if (sockets[i].localPort == port) return &sockets[i];
  }
  return nullptr;
}

// Bytes the peer sent that nobody has read yet (an orderly close is not counted).
bool bytesWaiting(curl_socket_t fd) {
  // One call for every request: 0 is the close, -1 (EAGAIN) an empty socket.
  char byte;
  return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
  const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd >= 0 && socketCount < kTracked) sockets[socketCount++] = {fd, 0, false, false};
  return fd >= 0 ? fd : CURL_SOCKET_BAD;
}

int closeSocket(void*, curl_socket_t fd) {
  if (SocketEntry* e = entryOf(fd)) *e = sockets[--socketCount];
  return close(fd);
}

// Runs once the connection is ready, before the request goes out.
int beforeRequest(void* data, char*, char*, int, int localPort) {
  auto* watch = static_cast<ConnectionWatch*>(data);
  SocketEntry* e = entryOfPort(localPort);
  // A fresh connection may hold bytes of the TLS handshake's aftermath: only a reused one
  // is judged.
  if (e != nullptr && e->used && (e->doomed || bytesWaiting(e->fd))) {
    e->doomed = true;
    watch->reuseRefused = true;
    return CURL_PREREQFUNC_ABORT;  // libcurl closes the connection
  }
  watch->requestSent = true;
  return CURL_PREREQFUNC_OK;
}

// libcurl reports bytes past an answer only as text: past a declared length it closes the
// connection itself; past the last chunk it drops them and would keep the connection.
int onDebug(CURL*, curl_infotype type, char* text, size_t size, void* data) {
  if (type != CURLINFO_TEXT) return 0;
  const std::string_view line(text, size);
  if (line.starts_with("Excess found") || line.starts_with("Leftovers after chunking"))
    static_cast<ConnectionWatch*>(data)->excess = true;
  return 0;
}

}  // namespace

void guardConnection(CURL* easy, ConnectionWatch* watch) {
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &closeSocket);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &beforeRequest);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, watch);
  curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &onDebug);
  curl_easy_setopt(easy, CURLOPT_DEBUGDATA, watch);
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
}

void checkAfterExchange(CURL* easy, ConnectionWatch* watch) {
  curl_socket_t fd = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK || fd == CURL_SOCKET_BAD)
    return;  // closed: nothing can land on a later request
  SocketEntry* e = entryOf(fd);
  if (!watch->excess && bytesWaiting(fd)) watch->excess = true;
  if (e == nullptr) return;
  e->used = true;
  if (watch->excess) e->doomed = true;
}

}  // namespace velmorin
