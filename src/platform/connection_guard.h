#pragma once
// Keeps an answer from landing on the wrong request: a connection that holds bytes beyond
// the answer it delivered (an unasked extra answer, a body longer than its declared length)
// is closed and never carries another request. libcurl's own liveness check takes such a
// connection for a healthy one, so the core watches the sockets itself.
#include <curl/curl.h>

namespace velmorin {

// What one exchange (one request and its answer) learnt about its connection.
struct ConnectionWatch {
  bool requestSent = false;   // a connection was ready and the request went out on it
  bool reuseRefused = false;  // the reused connection held unasked bytes: nothing was sent,
                              // the connection is closed; try again on another one
  bool excess = false;        // bytes beyond the answer came on the connection
};

// Installs the socket, pre-request and debug callbacks for one exchange on easy; watch
// must live until the exchange has ended and checkAfterExchange has run.
void guardConnection(CURL* easy, ConnectionWatch* watch);

// Call when the exchange has ended, while easy is still in its multi handle: bytes already
// waiting on the connection libcurl keeps count as excess, and such a connection (or one on
// which libcurl saw excess bytes) is refused at its next use.
void checkAfterExchange(CURL* easy, ConnectionWatch* watch);

}  // namespace velmorin
