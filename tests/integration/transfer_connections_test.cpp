// Connections under both engines: one that holds bytes beyond the answer it delivered is
// never reused (the next request gets its own answer on a fresh connection), and healthy
// ones are shared by pages and images alike.
#include <gtest/gtest.h>

#include <thread>

#include "engine_fetch.h"
#include "support/cookie_home.h"
#include "support/raw_server.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;
using testing::Engine;
using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;

const std::string kStray = testing::answer(200, "STRAY");

struct UnaskedBytes {
  const char* name;
  std::string first;  // what the server sends for the first request, all at once
  std::string later;  // sent 100 ms after it, unasked
  bool seenAtOnce;    // the client can tell while it reads the first answer
};

const UnaskedBytes kUnasked[] = {
    {"extra answer in the same write", testing::answer(200, "first") + kStray, "", true},
    {"body longer than its Content-Length",
     testing::answer(200, "first", {{"Content-Length", "5"}}) + "EXTRA", "", true},
    {"extra answer after the last chunk",
     testing::answerHead(200, {{"Transfer-Encoding", "chunked"}}) + testing::chunked("first", 2) +
         kStray,
     "", true},
    {"extra answer 100 ms after the answer", testing::answer(200, "first"), kStray, false},
};

class UnaskedBytesTest : public ::testing::TestWithParam<Engine> {
 protected:
  testing::CookieHome home;  // the file engine without a cookie text uses the store
};

TEST_P(UnaskedBytesTest, TheNextRequestGetsItsOwnAnswerOnAFreshConnection) {
  for (const UnaskedBytes& fault : kUnasked) {
    SCOPED_TRACE(fault.name);
    RawServer server([&](const RawRequest& request, RawConnection& connection) {
      if (request.target == "/first") {
        connection.send(fault.first);
        if (!fault.later.empty() && connection.pause(100ms)) connection.send(fault.later);
      } else {
        connection.send(testing::answer(200, "second"));
      }
    });
    const testing::Fetched first = fetch(GetParam(), server.url("/first"));
    EXPECT_EQ(first.body, "first");
    if (GetParam() == Engine::file && fault.seenAtOnce) {
      EXPECT_TRUE(first.transfer.excess);
      EXPECT_TRUE(first.transfer.ok);  // the answer itself arrived whole
    }
    if (!fault.seenAtOnce) std::this_thread::sleep_for(300ms);  // the stray answer lands

    const testing::Fetched second = fetch(GetParam(), server.url("/second"));
    EXPECT_EQ(second.body, "second");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].connection, requests[1].connection);
  }
}

TEST_P(UnaskedBytesTest, AnAnswerThatEndsCleanlyLeavesNoExcess) {
  RawServer server([](const RawRequest&, RawConnection& connection) {
    connection.send(testing::answer(200, "plain"));
  });
  for (int i = 0; i < 3; ++i) {
    const testing::Fetched got = fetch(GetParam(), server.url("/" + std::to_string(i)));
    EXPECT_EQ(got.body, "plain");
    EXPECT_FALSE(got.transfer.excess);
  }
  EXPECT_EQ(server.connectionCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, UnaskedBytesTest,
                         ::testing::Values(Engine::page, Engine::file),
                         [](const auto& info) { return testing::engineName(info.param); });

// A walk's pages (with the session cookie), its originals (with it) and its previews (with
// the per-user store) all travel on one connection to the album host.
TEST(ConnectionSharingTest, PagesAndImagesOfAWalkShareOneConnection) {
  testing::CookieHome home;
  RawServer server([](const RawRequest& request, RawConnection& connection) {
    connection.send(testing::answer(200, "answer " + request.target));
  });
  Text session = Text("SUB=1");
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(fetch(Engine::page, server.url("/page" + n), &session).body, "answer /page" + n);
    EXPECT_EQ(fetch(Engine::file, server.url("/large" + n), &session).body, "answer /large" + n);
    EXPECT_EQ(fetch(Engine::file, server.url("/mw690" + n)).body, "answer /mw690" + n);
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 9u);
  EXPECT_EQ(server.connectionCount(), 1);
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].onConnection, int(i) + 1);
}

// Each walk thread keeps its own connections: two threads never share one.
TEST(ConnectionSharingTest, TwoThreadsUseTheirOwnConnections) {
  testing::CookieHome home;
  RawServer server([](const RawRequest&, RawConnection& connection) {
    connection.send(testing::answer(200, "ok"));
  });
  auto walk = [&] {
    for (int i = 0; i < 20; ++i) EXPECT_EQ(fetch(Engine::file, server.url("/x")).body, "ok");
  };
  std::thread a(walk), b(walk);
  a.join();
  b.join();
  EXPECT_EQ(server.requests().size(), 40u);
  EXPECT_EQ(server.connectionCount(), 2);
}

}  // namespace
}  // namespace velmorin
