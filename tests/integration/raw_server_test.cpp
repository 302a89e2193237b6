// The scripted raw-socket server, checked with clients it did not write: libcurl for HTTP,
// plain sockets where byte order on the wire matters (pipelined requests, a stop mid-answer).
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "support/raw_server.h"

namespace velmorin::testing {
namespace {

using namespace std::chrono_literals;

// What one curl transfer ended with: curl's result code, the HTTP status curl reports, and the
// body bytes.
struct CurlFetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

// libcurl write callback: appends each piece to the string given as WRITEDATA and returns the
// whole byte count, since any other count makes curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Takes the handle as given, so options set before, such as the header list, and its open
// connection carry over between calls. The ten-second timeout turns a hang into a failed transfer.
CurlFetched curlFetch(CURL* curl, const std::string& url) {
  CurlFetched result;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  result.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

// A fresh handle for each fetch, so no connection is shared with another fetch.
CurlFetched fetchOnce(const std::string& url) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  return curlFetch(curl.get(), url);
}

// A connected plain socket to the server, for the cases where curl would hide the bytes.
int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // EXPECT and not ASSERT, since gtest's ASSERT cannot be used in a function returning int; a
  // failed connect still returns the descriptor.
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

std::string readAll(int fd) {
  std::string all;
  char chunk[4096];
  // Reads until the peer closes (recv gives 0) or fails (-1). It blocks for as long as the
  // connection stays open.
  for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) all.append(chunk, n);
  return all;
}

TEST(RawServer, KeepsAliveRecordsEachRequestAndAnswersBothHostNames) {
  RawServer server([](const RawRequest& request, RawConnection& connection) {
    connection.send(answer(200, "body of " + request.target, {{"X-Test", "1"}}));
  });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  // The value has a tab before it and blanks after it; the recorded header is expected to hold it
  // trimmed.
  curl_slist* headers = curl_slist_append(nullptr, "X-Probe:\tvalue with blanks  ");
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);

  CurlFetched first = curlFetch(curl.get(), server.url("/a?x=1"));
  // A path without a leading slash still arrives as /b.
  CurlFetched second = curlFetch(curl.get(), server.url("b"));
  CurlFetched third = curlFetch(curl.get(), server.url("/c", "localhost"));
  curl_slist_free_all(headers);

  EXPECT_EQ(first.body, "body of /a?x=1");
  EXPECT_EQ(second.body, "body of /b");
  EXPECT_EQ(third.body, "body of /c");
  EXPECT_EQ(third.status, 200);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::string port = std::to_string(server.port());
  EXPECT_EQ(requests[0].requestLine, "GET /a?x=1 HTTP/1.1");
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].host(), "127.0.0.1:" + port);
  EXPECT_EQ(requests[0].header("x-probe"), "value with blanks");
  // head keeps the blank line that ends the header block.
  EXPECT_EQ(requests[0].head.substr(requests[0].head.size() - 4), "\r\n\r\n");
  // One connection for both requests to 127.0.0.1; the other host name gets its own.
  EXPECT_EQ(requests[0].connection, 1);
  EXPECT_EQ(requests[1].connection, 1);
  EXPECT_EQ(requests[1].onConnection, 2);
  EXPECT_EQ(requests[2].host(), "localhost:" + port);
  EXPECT_EQ(requests[2].connection, 2);
  EXPECT_EQ(requests[2].onConnection, 1);
  EXPECT_EQ(server.connectionCount(), 2);
}

TEST(RawServer, DeliversExactBytesSlowlyChunkedOrClosedAndResets) {
  const std::string body(3000, 'x');
  // The same 3000 bytes go out four ways: 700-byte pieces 5 ms apart, 1000-byte chunks, a body
  // ended only by the close, and a cut followed by a reset.
  RawServer server([&](const RawRequest& request, RawConnection& connection) {
    if (request.target == "/slow") {
      connection.sendSlowly(answer(200, body), 700, 5ms);
    } else if (request.target == "/chunked") {
      connection.send(answerHead(200, {{"Transfer-Encoding", "chunked"}}) + chunked(body, 1000));
    } else if (request.target == "/closed") {
      // No Content-Length and no chunking, so the client finds the end of the body only by the
      // close.
      connection.send(answerHead(200) + body);
      connection.close();
    } else if (request.target == "/reset") {
      // The first 1000 bytes include the head, so fewer than 1000 body bytes arrive before the
      // reset.
      connection.send(answer(200, body).substr(0, 1000));
      connection.pause(50ms);
      connection.reset();
    }
  });
  for (const char* path : {"/slow", "/chunked", "/closed"}) {
    SCOPED_TRACE(path);
    CurlFetched got = fetchOnce(server.url(path));
    EXPECT_EQ(got.code, CURLE_OK);
    EXPECT_EQ(got.body, body);
  }
  CurlFetched reset = fetchOnce(server.url("/reset"));
  // curl must report the reset as an error, with less than the whole body.
  EXPECT_NE(reset.code, CURLE_OK);
  EXPECT_LT(reset.body.size(), body.size());
}

TEST(RawServer, ReadsPipelinedRequestsAndDeclaredBodiesAndSendsStrayAnswers) {
  RawServer server([](const RawRequest& request, RawConnection& connection) {
    // All three requests go out in one send. The handler closes after the third request on the
    // connection, and that close is what ends readAll.
    connection.send(answer(200, request.target + ":" + request.body));
    // A second, unasked answer, which must reach the wire between the answers for /stray and
    // /three.
    if (request.target == "/stray") connection.send(answer(200, "unasked"));
    if (request.onConnection == 3) connection.close();
  });
  int fd = connectTo(server.port());
  const std::string requests =
      "POST /one HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello"
      "GET /stray HTTP/1.1\r\nHost: h\r\n\r\n"
      "GET /three HTTP/1.1\r\nHost: h\r\n\r\n";
  ASSERT_EQ(send(fd, requests.data(), requests.size(), 0), ssize_t(requests.size()));
  const std::string received = readAll(fd);
  close(fd);

  // /stray and /three have no body, so their answers end in ":".
  EXPECT_EQ(received, answer(200, "/one:hello") + answer(200, "/stray:") + answer(200, "unasked") +
                          answer(200, "/three:"));
  const auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0].body, "hello");
  EXPECT_EQ(recorded[2].onConnection, 3);
  EXPECT_EQ(recorded[2].connection, 1);
}

TEST(RawServer, StopsAtOnceWhileAHandlerStallsOrSendsSlowly) {
  std::atomic<int> handlersDone{0};
  auto server = std::make_unique<RawServer>(
      [&](const RawRequest& request, RawConnection& connection) {
        // One handler pauses for 60 s, the other drips 100 bytes one per second. Stopping the
        // server must cut both short, so pause and sendSlowly return false.
        if (request.target == "/stall")
          EXPECT_FALSE(connection.pause(60s));
        else
          EXPECT_FALSE(connection.sendSlowly(answer(200, std::string(100, 'x')), 1, 1s));
        ++handlersDone;
      });
  int stalled = connectTo(server->port());
  int slow = connectTo(server->port());
  const std::string stall = "GET /stall HTTP/1.1\r\n\r\n", drip = "GET /drip HTTP/1.1\r\n\r\n";
  send(stalled, stall.data(), stall.size(), 0);
  send(slow, drip.data(), drip.size(), 0);
  // Both requests must reach the server before the stop, or the stop would not meet the two
  // handlers at work.
  ASSERT_TRUE(server->waitForRequests(2, 5s));

  const auto started = std::chrono::steady_clock::now();
  // Destroying the server is the stop.
  server.reset();
  // A guard against a hang, far above the few milliseconds a stop takes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // Both handlers have returned by the time the destructor is done.
  EXPECT_EQ(handlersDone, 2);
  EXPECT_EQ(readAll(stalled), "");  // the stalled client sees the end, not a hang
  close(stalled);
  close(slow);
}

}  // namespace
}  // namespace velmorin::testing
