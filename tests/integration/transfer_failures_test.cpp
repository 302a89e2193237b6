// How each way an exchange can break reaches the two engines: the page engine's numbered
// failure (711 nothing sent, 712 no answer; a broken body keeps the answer's status line)
// and the file engine's cause in plain words. Also the speed floor, shortened to 2 s.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/codepage.h"
#include "engine_fetch.h"
#include "support/closed_port.h"
#include "support/cookie_home.h"
#include "support/raw_server.h"

namespace velmorin {
namespace {

using namespace std::chrono_literals;
using testing::Engine;
using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;

// One row per way of breaking an exchange: `serve` drives the raw connection, and the other fields
// give what each engine must report. `bodyBytes` is checked for both engines, `pageStatus` only
// for the page engine and `fileCause` only for the file engine.
struct Breakage {
  const char* name;
  std::function<void(RawConnection&)> serve;
  const char* pageStatus;  // UTF-8
  size_t bodyBytes;        // what arrived before the break
  const char* fileCause;
};

// A header block that promises 1000 body bytes, shared by the reset and cut-short rows, so that
// any shorter body counts as cut.
const std::string kHead1000 = testing::answerHead(200, {{"Content-Length", "1000"}});

const Breakage kBreakages[] = {
    {"a reply that is not HTTP",
     [](RawConnection& c) {
       // A single line that is not an HTTP status line, then an orderly close; the page engine
       // files this under 712 with nothing in the body.
       c.send("SSH-2.0-OpenSSH_9.2\r\n");
       c.close();
     },
     "712 服务器未响应!", 0, "not an HTTP answer"},
    {"closed without an answer", [](RawConnection& c) { c.close(); }, "712 服务器未响应!", 0,
     "connection closed without an answer"},
    {"reset after the header block",
     [](RawConnection& c) {
       c.send(kHead1000);
       // The pause lets the header block reach the client before the reset, so the page engine
       // keeps the answer's status line while the body stays empty.
       c.pause(50ms);
       c.reset();
     },
     "200 OK", 0, "connection reset"},
    {"body cut short of its Content-Length",
     [](RawConnection& c) {
       // Sends 500 of the 1000 promised bytes and closes; both engines keep those 500 bytes, and
       // the file cause names both numbers.
       c.send(kHead1000 + std::string(500, 'x'));
       c.close();
     },
     "200 OK", 500, "body cut at 500 of 1000 bytes"},
    {"chunked body cut before its last chunk",
     [](RawConnection& c) {
       // 190 is hex for 400, matching the 400 bytes that follow; the closing zero-size chunk never
       // comes, so 400 bytes arrive.
       c.send(testing::answerHead(200, {{"Transfer-Encoding", "chunked"}}) + "190\r\n" +
              std::string(400, 'x') + "\r\n");
       c.close();
     },
     "200 OK", 400, "body cut at 400 bytes, before its last chunk"},
};

// Each TEST_P runs once per Engine value given at instantiation.
class BreakageTest : public ::testing::TestWithParam<Engine> {
 protected:
  testing::CookieHome home_;
};

TEST_P(BreakageTest, EachBreakReachesTheEngineAsItsOwnFailure) {
  // Every row runs inside one test, and SCOPED_TRACE tags any failure with the row's name.
  for (const Breakage& b : kBreakages) {
    SCOPED_TRACE(b.name);
    // A new server for each row, answering every request the row's way whatever its target.
    RawServer server([&](const RawRequest&, RawConnection& connection) { b.serve(connection); });
    const testing::Fetched got = fetch(GetParam(), server.url("/photo.jpg"));
    // What arrived before the break is kept and counted for both engines, not thrown away.
    EXPECT_EQ(got.body.size(), b.bodyBytes);
    // The page engine reports only through its status text; the file engine reports through
    // `transfer.ok` and `transfer.cause`.
    if (GetParam() == Engine::page) {
      EXPECT_EQ(got.status, fromUtf8(b.pageStatus));
    } else {
      EXPECT_FALSE(got.transfer.ok);
      EXPECT_EQ(got.transfer.cause, b.fileCause);
    }
  }
}

TEST_P(BreakageTest, NoServerListeningIsAFailureBeforeSending) {
  // No server listens on this port, so the request is never sent: the page engine gives 711, and
  // the file engine gives "connection refused".
  const testing::ClosedPort closed;
  const std::string url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/1.jpg";
  const testing::Fetched got = fetch(GetParam(), url);
  if (GetParam() == Engine::page) {
    EXPECT_EQ(got.status, fromUtf8("711 发送请求失败!"));
  } else {
    EXPECT_EQ(got.transfer.cause, "connection refused");
    // Status 0 because no status line was ever read.
    EXPECT_EQ(got.transfer.status, 0);
  }
}

// Instances are named by `engineName` of their engine.
INSTANTIATE_TEST_SUITE_P(BothEngines, BreakageTest, ::testing::Values(Engine::page, Engine::file),
                         [](const auto& info) { return testing::engineName(info.param); });

// The floor is 1 KiB within any window; the window is cut from 60 s to 2 s here.
struct Pace {
  const char* name;
  std::function<void(RawConnection&)> serve;
  // Whether the whole body must arrive; `pageStatus` is read only when this is false.
  bool passes;
  const char* pageStatus;  // UTF-8, when it fails
};

// Rows are picked by index 0 to 2 from the fixture's second parameter, so their order matters.
const Pace kPaces[] = {
    {"a body trickling at 100 bytes per second",
     [](RawConnection& c) {
       c.send(testing::answerHead(200, {{"Content-Length", "5000"}}));
       // Per the row's name, this is 100 bytes a second, which is about 200 bytes in a 2 s window
       // and well under 1 KiB. The header block came whole, so the page status stays "200 OK".
       c.sendSlowly(std::string(5000, 'x'), 10, 100ms);
     },
     false, "200 OK"},
    {"a header block trickling at 10 bytes per second",
     [](RawConnection& c) { c.sendSlowly(testing::answer(200, "late"), 1, 100ms); }, false,
     "712 服务器未响应!"},
    {"a body at 1.5 KiB per second for 3 s",
     [](RawConnection& c) {
       c.send(testing::answerHead(200, {{"Content-Length", "4608"}}));
       // 768 bytes every 500 ms is 1536 bytes a second; the 6 pieces take 3 s, and each 2 s window
       // sees about 3072 bytes, above the 1024 floor.
       c.sendSlowly(std::string(4608, 'x'), 768, 500ms);
     },
     true, ""},
};

// Parameters are the engine and a row index into `kPaces`.
class SpeedFloorTest : public ::testing::TestWithParam<std::tuple<Engine, int>> {
 protected:
  // Overwrites any earlier value so the window is 2 s for each test; TearDown removes it so later
  // suites do not run with the short window.
  void SetUp() override { setenv("VELMORIN_SPEED_FLOOR_SECONDS", "2", 1); }
  void TearDown() override { unsetenv("VELMORIN_SPEED_FLOOR_SECONDS"); }
  testing::CookieHome home_;
};

TEST_P(SpeedFloorTest, LessThanOneKibibyteInAWindowFails) {
  const auto [engine, row] = GetParam();
  const Pace& pace = kPaces[row];
  SCOPED_TRACE(pace.name);
  RawServer server([&](const RawRequest&, RawConnection& connection) { pace.serve(connection); });
  // Timed so that a failing row shows the floor ended the fetch, not a stall time-out.
  const auto start = std::chrono::steady_clock::now();
  const testing::Fetched got = fetch(engine, server.url("/slow.jpg"));
  const auto took = std::chrono::steady_clock::now() - start;
  if (pace.passes) {
    // 4608 is the passing row's full body.
    EXPECT_EQ(got.body.size(), 4608u);
    if (engine == Engine::file) {
      EXPECT_TRUE(got.transfer.ok) << got.transfer.cause;
    } else {
      EXPECT_EQ(got.status, Text("200 OK"));
    }
    // The timing and failure checks below apply only to failing rows.
    return;
  }
  EXPECT_LT(took, 10s);  // the window is 2 s; the stall time-outs are 30 s and 60 s
  if (engine == Engine::page) {
    EXPECT_EQ(got.status, fromUtf8(pace.pageStatus));
  } else {
    EXPECT_FALSE(got.transfer.ok);
    EXPECT_EQ(got.transfer.cause, "less than 1 KiB arrived in 2 s");
  }
}

// Combine gives 2 × 3 = 6 instances, named by the engine's name, "_" and the row index.
INSTANTIATE_TEST_SUITE_P(BothEngines, SpeedFloorTest,
                         ::testing::Combine(::testing::Values(Engine::page, Engine::file),
                                            ::testing::Values(0, 1, 2)),
                         [](const auto& info) {
                           return std::string(testing::engineName(std::get<0>(info.param))) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace velmorin
