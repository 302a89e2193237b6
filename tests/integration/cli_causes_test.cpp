// What velmorin-cli says on stderr when something fails: each failed photo's cause, why a
// walk found no photo, that there is no login before it starts, and with -v each request.
// The rows on stdout keep exactly their three cells.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "raw_album.h"
#include "support/child_process.h"
#include "support/closed_port.h"
#include "support/recording_host.h"
#include "support/replica.h"
#include "support/test_paths.h"

namespace velmorin {
namespace {

using testing::ChildOutcome;
using testing::RawAlbum;
using testing::RawConnection;
using testing::RawRequest;

// A host name no resolver can look up: its first label is longer than DNS allows, so the
// lookup fails on this machine without asking any name server.
std::string unknownHost() {
  // The name is 64 a's followed by ".invalid", 72 characters in all; its first label is one byte
  // over the 63-byte limit.
  std::string host(64, 'a');
  host.append(".invalid");
  return host;
}

// Each test gets its own data folder (home_) and destination folder (dest_). run passes them to
// the child through XDG_DATA_HOME and --dest, so a login or photo stored by one test never reaches
// another.
class CliCauses : public ::testing::Test {
 protected:
  ChildOutcome run(const std::string& base, const std::string& link,
                   std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--dest", dest_.path(), link});
    return testing::runCli(extra, {"XDG_DATA_HOME=" + home_.path(), "VELMORIN_ALBUM_BASE=" + base,
                                   "VELMORIN_COOKIE_DOMAIN=127.0.0.1/", "VELMORIN_BACKOFF_MS=10"});
  }
  // Writes one tab-separated cookies.txt line into the velmorin folder under the data home,
  // replacing any earlier file. The line's domain matches the host that run gives as
  // VELMORIN_COOKIE_DOMAIN.
  void storeLogin(const std::string& name, const std::string& value) {
    std::filesystem::create_directories(home_.path() + "/velmorin");
    std::ofstream(home_.path() + "/velmorin/cookies.txt")
        << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\t" << name << "\t" << value << "\n";
  }

  testing::TempDir home_, dest_;
};

TEST_F(CliCauses, EachFailedPhotoSaysWhy) {
  // Connecting to this port must be refused, as the first case's expected cause shows.
  const testing::ClosedPort closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.port()) + "/1.jpg";
  // Returns the fault unchanged; it only marks, at each case, that the image gives this answer on
  // every try.
  auto always = [](RawAlbum::Fault fault) { return fault; };
  const struct {
    const char* name;
    std::string imageAddress;  // "" for the album's own
    RawAlbum::Fault fault;     // what the image answers every time; none: the photo
    std::string cause;
  } cases[] = {
      {"refused connection", refused, {}, "connection refused"},
      {"unknown host", "http://" + unknownHost() + "/1.jpg", {}, "could not resolve host"},
      {"404", "",
       always([](const RawRequest&, RawConnection& c) { c.send(testing::answer(404, "gone")); }),
       "HTTP 404"},
      {"500", "",
       always([](const RawRequest&, RawConnection& c) { c.send(testing::answer(500, "oops")); }),
       "HTTP 500"},
      {"cut body", "", always([](const RawRequest&, RawConnection& c) {
         // The head promises 1000 bytes but only 100 follow. The expected cause reports the body
         // cut at 100 of 1000.
         c.send(testing::answerHead(200,
                                    {{"Content-Type", "image/jpeg"}, {"Content-Length", "1000"}}) +
                std::string(100, 'x'));
         // Closing the connection ends the body at 100 bytes instead of leaving the rest pending.
         c.close();
       }),
       "body cut at 100 of 1000 bytes"},
      {"non-image answer", "", always([](const RawRequest&, RawConnection& c) {
         // Only the prefix "not an image (" is matched here, so the kind and type shown after it
         // are left open for this case.
         c.send(testing::answer(200, "<!DOCTYPE html><html><body>log in</body></html>",
                                {{"Content-Type", "text/html"}}));
       }),
       "not an image ("},
      // A header value beyond ASCII is shown as the UTF-8 it was sent in.
      {"UTF-8 Content-Type", "", always([](const RawRequest&, RawConnection& c) {
         // The curly quotes are sent as raw UTF-8 bytes and expected back unchanged on stderr.
         c.send(testing::answer(200, "<!DOCTYPE html><html></html>",
                                {{"Content-Type", "text/html; charset=“utf-8”"}}));
       }),
       "not an image (HTML, text/html; charset=“utf-8”)"},
      // Control characters a server sends reach the terminal as escapes, never raw.
      {"ESC and BEL in the Content-Type", "", always([](const RawRequest&, RawConnection& c) {
         // In the expected text each control byte appears as a backslash-x escape, while the
         // printable characters around them pass through as sent.
         c.send(testing::answer(200, "<!DOCTYPE html><html></html>",
                                {{"Content-Type", "text/html\x1b]0;owned\x07\x1b[2J"}}));
       }),
       "not an image (HTML, text/html\\x1b]0;owned\\x07\\x1b[2J)"},
      {"C1 control in the Content-Type", "", always([](const RawRequest&, RawConnection& c) {
         // The literal is split before "2J" because a C++ hex escape would otherwise swallow the
         // following hex digit "2". The expected text shows both bytes of the pair escaped.
         c.send(testing::answer(200, "<!DOCTYPE html><html></html>",
                                {{"Content-Type",
                                  "text/html\xc2\x9b"
                                  "2J"}}));
       }),
       "not an image (HTML, text/html\\xc2\\x9b2J)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The listing's one photo points at imageAddress when that is given, else at large/1.jpg on
    // the album's own host, as the expected row below shows.
    RawAlbum album(c.imageAddress);
    // Four queued answers, so each retry meets the same fault. The two cases without a fault fail
    // before reaching any host.
    if (c.fault)
      for (int i = 0; i < 4; ++i) album.queue(RawAlbum::imagePath(), c.fault);
    const ChildOutcome o = run(album.base(), album.link());
    EXPECT_EQ(o.exitCode, 1) << o.err;
    const std::string address = c.imageAddress.empty() ? album.base() + "large/1.jpg"
                                                       : c.imageAddress;
    // Stdout keeps its three tab-separated cells (number, address, failed status); the cause
    // appears only on stderr.
    EXPECT_EQ(o.out, "1\t" + address + "\t下载失败\n");
    EXPECT_NE(o.err.find("velmorin-cli: photo 1: " + c.cause), std::string::npos) << o.err;
    // This runs for every case, not only the two that send control bytes: stderr must never hold a
    // raw ESC, BEL or the C1 pair.
    EXPECT_EQ(o.err.find_first_of("\x1b\x07"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("\xc2\x9b"), std::string::npos) << o.err;
  }
}

TEST_F(CliCauses, TheReportHoldsTheCauseAsSent) {
  RawAlbum album;
  for (int i = 0; i < 4; ++i)
    album.queue(RawAlbum::imagePath(), [](const RawRequest&, RawConnection& c) {
      c.send(testing::answer(200, "{}", {{"Content-Type", "application/json; note=“ü”"}}));
    });
  const std::string report = home_.path() + "/report.jsonl";
  const ChildOutcome o = run(album.base(), album.link(), {"--report", report});
  EXPECT_EQ(o.exitCode, 1) << o.err;
  const std::string line = testing::readFileOr(report);
  EXPECT_NE(line.find(R"j("cause":"not an image (JSON, application/json; note=“ü”)")j"),
            std::string::npos)
      << line;
}

TEST_F(CliCauses, AWalkWithoutPhotosSaysWhy) {
  // The "no login" and "login not valid" cases use this replica, which answers with photos only
  // for a valid login.
  testing::Replica replica({.photos = 2, .requireLogin = true});
  RawAlbum failing;
  // Eight queued 500 answers, twice the 4 times the expected reason counts.
  for (int i = 0; i < 8; ++i)
    failing.queue(RawAlbum::listingPath(), [](const RawRequest&, RawConnection& c) {
      c.send(testing::answer(500, "broken"));
    });
  const testing::ClosedPort closed;
  const std::string refusedBase = "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
  const std::string unknownBase = "http://" + unknownHost() + "/";
  const struct {
    const char* name;
    std::string base, link;
    std::string login;  // the stored login's value; "" for none
    std::string reason;
  } cases[] = {
      {"refused", refusedBase, refusedBase + "1/talbum/index", "",
       "the album listing could not be reached: connection refused (4 tries)"},
      {"unknown host", unknownBase, unknownBase + "1/talbum/index", "",
       "the album listing could not be reached: could not resolve host"},
      {"answers 500", failing.base(), failing.link(), "",
       "the album listing answered HTTP 500 Internal Server Error 4 times"},
      {"no login", replica.baseUrl(), replica.albumLink(), "", "there is no login"},
      {"login not valid", replica.baseUrl(), replica.albumLink(), "stale",
       "the listing answered but held no photo: the login is probably not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears any login stored by the previous case; storeLogin writes a new one only when the case
    // has a value.
    std::filesystem::remove_all(home_.path() + "/velmorin");
    // "stale" is stored under the replica's own cookie name, so a login is present but its value
    // is not the valid one.
    if (!c.login.empty()) storeLogin(testing::Replica::loginCookieName(), c.login);
    const ChildOutcome o = run(c.base, c.link);
    EXPECT_EQ(o.exitCode, 1) << o.err;
    // No photo was listed, so stdout has no rows at all.
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("velmorin-cli: the album yielded no photo: " + c.reason),
              std::string::npos)
        << o.err;
    // Without a login the CLI says so first, before any request.
    const auto errLines = testing::lines(o.err);
    ASSERT_FALSE(errLines.empty());
    // The first stderr line starts with "no login: " exactly when nothing is stored. This includes
    // the refused, unknown-host and 500 cases, which also run without a login.
    EXPECT_EQ(errLines[0].rfind("velmorin-cli: no login: ", 0) == 0, c.login.empty()) << o.err;
  }
}

// The image answers 503 once and then 200, so the photo succeeds after one retry. The exit code is
// 0 and the row reads success.
TEST_F(CliCauses, VerboseNamesEachRequestAndWhatItGot) {
  RawAlbum album;
  album.queue(RawAlbum::imagePath(), [](const RawRequest&, RawConnection& c) {
    c.send(testing::answer(503, "later", {{"Connection", "close"}}));
    c.close();
  });
  const ChildOutcome o = run(album.base(), album.link(), {"-v"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  std::vector<std::string> asked;
  for (const std::string& line : testing::lines(o.err))
    if (line.rfind("velmorin-cli: GET ", 0) == 0) asked.push_back(line);
  // Exactly five GET lines. The listing comes first and the image's 503 and 200 come fourth and
  // fifth; the second and third are not checked.
  ASSERT_EQ(asked.size(), 5u) << o.err;
  // The listing URL is matched only up to the uid parameter and the following "&"; the rest of the
  // query is left open.
  EXPECT_EQ(asked[0].rfind("velmorin-cli: GET " + album.base() + "photos/get_all?uid=77/&", 0), 0u);
  EXPECT_NE(asked[0].find(": HTTP 200 OK"), std::string::npos) << asked[0];
  EXPECT_EQ(asked[3],
            "velmorin-cli: GET " + album.base() + "large/1.jpg: HTTP 503 Service Unavailable");
  EXPECT_EQ(asked[4], "velmorin-cli: GET " + album.base() + "large/1.jpg: HTTP 200 OK");
  EXPECT_EQ(o.out, "1\t" + album.base() + "large/1.jpg\t下载成功\n");
}

// The album host refuses the first try and is listening by the time of the second.
TEST_F(CliCauses, ARefusedConnectionIsAskedAgainOnceTheHostListens) {
  testing::ClosedPort closed;
  const int port = closed.port();
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  testing::TempDir outputs;
  // The CLI runs as a background ChildProcess so the test can watch its stderr file while it
  // retries. The 1500 ms backoff leaves time to start the replica between tries.
  testing::ChildProcess cli(
      {testing::cliPath(), "--dest", dest_.path(), base + "1234567890/talbum/index"},
      {"XDG_DATA_HOME=" + home_.path(), "VELMORIN_ALBUM_BASE=" + base, "VELMORIN_BACKOFF_MS=1500"},
      outputs.path());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls for up to 10 s until stderr shows the refusal and try 2. Starting the replica any
  // earlier could let the first try succeed.
  while (testing::readFileOr(outputs.path() + "/stderr", "").find("connection refused; try 2") ==
             std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  testing::TempDir replicaOutputs;
  // Releasing the port lets the replica listen on it.
  closed.release();
  testing::ChildProcess replica(
      {testing::replicaPath(), "--port", std::to_string(port), "--photos", "2"}, {},
      replicaOutputs.path());
  // Waits at most 20 s for the CLI. Two stdout rows mean both of the replica's photos arrived over
  // the connection that was first refused.
  const ChildOutcome o = cli.wait(20000);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(testing::lines(o.out).size(), 2u) << o.err;
  EXPECT_NE(o.err.find(base + "photos/get_all?"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace velmorin
