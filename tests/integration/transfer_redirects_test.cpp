// Redirects as the transfer core follows them for both engines: the method and body each
// status keeps, what goes only to the first address's host (the Cookie line, credentials),
// and the limit of ten.
#include <gtest/gtest.h>

#include "engine_fetch.h"
#include "support/cookie_home.h"
#include "support/raw_server.h"

namespace velmorin {
namespace {

using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;

// Answers /start with `status` pointing at /next, and /next with 200.
RawServer redirecting(int status) {
  // `status` is captured by value because the handler lives on in the returned server after this
  // call ends.
  return RawServer([status](const RawRequest& request, RawConnection& connection) {
    if (request.target == "/start") {
      // A relative Location, resolved against the first request's host and port.
      connection.send(testing::answer(status, "moved", {{"Location", "/next"}}));
    } else {
      connection.send(testing::answer(200, "arrived"));
    }
  });
}

TEST(RedirectTest, EachStatusKeepsOrDropsTheMethodAndBodyAsBrowsersDo) {
  // For each row: the redirect status, the method code sent first, and the method and body the
  // followed request must carry.
  const struct {
    int status;
    int method;  // the file engine's: 1 POST, 2 HEAD
    const char* nextMethod;
    bool bodyAgain;
  } cases[] = {
      {301, 1, "GET", false}, {302, 1, "GET", false}, {303, 1, "GET", false},
      {307, 1, "POST", true}, {308, 1, "POST", true}, {303, 2, "HEAD", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.method == 1 ? " after POST" : " after HEAD"));
    RawServer server = redirecting(c.status);
    Text cookies;  // a caller's text: the store stays out
    TransferOutcome transfer;
    // The body "a=1" goes with the first request whatever the method.
    requestFile({.url = Text::fromBytes(server.url("/start")),
                 .method = c.method,
                 .body = Text("a=1"),
                 .cookies = cookies,
                 .transfer = &transfer});
    const auto requests = server.requests();
    // ASSERT, so that `requests[1]` exists before it is read: exactly one redirect is followed.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/next");
    EXPECT_EQ(requests[1].method, c.nextMethod);
    // After 301, 302 and 303 the body is dropped; after 307 and 308 "a=1" is sent again.
    EXPECT_EQ(requests[1].body, c.bodyAgain ? "a=1" : "");
    EXPECT_EQ(transfer.status, 200);
    EXPECT_TRUE(transfer.ok) << transfer.cause;
    // `effectiveUrl` is the address reached after the redirect, not the one asked for.
    EXPECT_EQ(transfer.effectiveUrl, server.url("/next"));
  }
}

TEST(RedirectTest, CookieLineAndCredentialsStayWithTheFirstHost) {
  // An empty host keeps the redirect relative; "localhost" names a host other than the one in
  // `server.url`, on the same port.
  for (const char* host : {"", "localhost"}) {
    SCOPED_TRACE(*host ? "to another host" : "to the same host");
    // The redirect names the other host with the server's port.
    RawServer* self = nullptr;
    RawServer server([&](const RawRequest& request, RawConnection& connection) {
      if (request.target == "/start") {
        const std::string to = *host ? self->url("/next", host) : "/next";
        connection.send(testing::answer(302, "", {{"Location", to}}));
      } else {
        connection.send(testing::answer(200, "arrived"));
      }
    });
    self = &server;
    Text cookies = Text("SUB=secret");
    requestPage({.url = Text::fromBytes(server.url("/start")),
                 .cookies = cookies,
                 .userName = Text("user"),
                 .password = Text("pass")});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first request carries both the caller's cookie text and credentials.
    EXPECT_EQ(requests[0].headersNamed("Cookie"), std::vector<std::string>{"SUB=secret"});
    EXPECT_FALSE(requests[0].header("Authorization").empty());
    // The redirect stays on the same host when the host is empty.
    const bool same = *host == '\0';
    EXPECT_EQ(requests[1].headersNamed("Cookie").size(), same ? 1u : 0u);
    // Authorization is sent again only on the same host.
    EXPECT_EQ(requests[1].header("Authorization").empty(), !same);
  }
}

TEST(RedirectTest, TenRedirectsAreFollowedAndTheEleventhIsNot) {
  testing::CookieHome home;
  // With 10 hops, /0 to /9 redirect and /10 answers 200; with 11 hops, /10 also redirects, and
  // that eleventh redirect is refused.
  for (int hops : {10, 11}) {
    SCOPED_TRACE(hops);
    RawServer server([hops](const RawRequest& request, RawConnection& connection) {
      // The target "/n" is read as the hop number n.
      const int n = std::stoi(request.target.substr(1));
      connection.send(n < hops
                          ? testing::answer(302, "", {{"Location", "/" + std::to_string(n + 1)}})
                          : testing::answer(200, "end"));
    });
    const testing::Fetched got = fetch(testing::Engine::file, server.url("/0"));
    EXPECT_EQ(got.transfer.ok, hops == 10);
    EXPECT_EQ(got.body, hops == 10 ? "end" : "");
    EXPECT_EQ(got.transfer.cause, hops == 10 ? "" : "more than 10 redirects");
    // Both cases make 11 requests (/0 to /10), because with 11 hops /11 is never asked for.
    EXPECT_EQ(server.requests().size(), 11u);
  }
}

}  // namespace
}  // namespace velmorin
