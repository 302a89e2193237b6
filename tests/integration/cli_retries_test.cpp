// velmorin-cli asks again for what failed for a passing reason, and says why on stderr:
// against a raw-socket album whose pages and image fail once or twice in each passing way
// before they answer, and in ways that stay.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "raw_album.h"
#include "support/child_process.h"
#include "support/photo_paths.h"
#include "support/recording_host.h"

namespace velmorin {
namespace {

using testing::ChildOutcome;
using testing::RawAlbum;
using testing::RawConnection;
using testing::RawRequest;

using Fault = RawAlbum::Fault;

using testing::statusAnswer;
// Resets the connection instead of answering; the CLI reports this as "connection reset".
void reset(const RawRequest&, RawConnection& c) { c.reset(); }
// Closes the connection before any answer is sent, which is a different cause from a reset.
void noAnswer(const RawRequest&, RawConnection& c) { c.close(); }
void cutBody(const RawRequest&, RawConnection& c) {
  // Declares 1000 bytes but sends 100, so the declared length shows the cut: "body cut at 100 of
  // 1000 bytes".
  c.send(testing::answerHead(200, {{"Content-Type", "image/jpeg"}, {"Content-Length", "1000"}}) +
         std::string(100, 'x'));
  c.close();
}
// The photo's first 100 bytes without a declared length, then the connection closes: only
// the image's missing end shows the cut.
void cutWithoutLength(const RawRequest&, RawConnection& c) {
  c.send(testing::answerHead(200, {{"Content-Type", "image/jpeg"}, {"Connection", "close"}}) +
         RawAlbum::photo().substr(0, 100));
  c.close();
}
// Ten bytes, then nothing: the speed floor (shortened to 1 s) ends it.
void stall(const RawRequest&, RawConnection& c) {
  c.send(testing::answerHead(200, {{"Content-Type", "image/jpeg"}, {"Content-Length", "5000"}}) +
         std::string(10, 'x'));
  // The 4 s pause is well past the 1 s floor, so the CLI gives up and asks again before this
  // connection closes.
  c.pause(std::chrono::milliseconds(4000));
  c.close();
}

// The retry lines of stderr that give cause.
size_t retryLines(const std::string& err, const std::string& cause) {
  // Each line adds 1 only if it holds both ": cause" and "; try ". A line such as "HTTP 503
  // Service Unavailable; try 2 of 4 in 2.0 s" counts once for the cause "HTTP 503 Service
  // Unavailable".
  size_t n = 0;
  for (const std::string& line : testing::lines(err))
    n += line.find(": " + cause) != std::string::npos && line.find("; try ") != std::string::npos;
  return n;
}

// Fixture for the retry tests. gtest builds a fresh one for each TEST_F, so each test starts with
// its own empty home and dest folders.
class CliRetries : public ::testing::Test {
 protected:
  // Runs the CLI against the raw album. --dest and the album link are appended after the caller's
  // options, so the link is always the last argument. The environment points the data folder and
  // album base at this test's fixtures, sets a 20 ms backoff so retries come quickly, and sets a 1
  // s speed floor so a stall ends quickly.
  ChildOutcome download(const RawAlbum& album, std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--dest", dest_.path(), album.link()});
    return testing::runCli(extra,
                           {"XDG_DATA_HOME=" + home_.path(), "VELMORIN_ALBUM_BASE=" + album.base(),
                            "VELMORIN_BACKOFF_MS=20", "VELMORIN_SPEED_FLOOR_SECONDS=1"});
  }
  // The image the run saved, read from the originals folder of user 77 as 1.jpg.
  std::string savedPhoto() const {
    return testing::readFileOr(testing::originalsPath(dest_.path(), "77") + "/1.jpg");
  }
  // A case of its own: a run keeps what an earlier one saved, so the photo folders go.
  void emptyDest() const {
    for (const auto& entry : std::filesystem::directory_iterator(dest_.path()))
      std::filesystem::remove_all(entry.path());
  }

  testing::TempDir home_, dest_;
};

TEST_F(CliRetries, EachPassingFailureIsAskedAgainUntilItAnswers) {
  // Each case queues its fault "times" times on one path; the next request to that path gets the
  // real answer.
  const struct {
    const char* name;
    std::string path;
    Fault fault;
    int times;
    std::string cause;  // what the retry lines say
  } cases[] = {
      {"408", RawAlbum::imagePath(), statusAnswer(408), 1, "HTTP 408 Request Timeout"},
      {"418", RawAlbum::imagePath(), statusAnswer(418), 2, "HTTP 418 I'm a teapot"},
      {"429", RawAlbum::imagePath(), statusAnswer(429), 1, "HTTP 429 Too Many Requests"},
      {"432", RawAlbum::imagePath(), statusAnswer(432), 2, "HTTP 432"},
      {"500", RawAlbum::imagePath(), statusAnswer(500), 1, "HTTP 500 Internal Server Error"},
      {"502", RawAlbum::imagePath(), statusAnswer(502), 2, "HTTP 502 Bad Gateway"},
      {"503", RawAlbum::imagePath(), statusAnswer(503), 1, "HTTP 503 Service Unavailable"},
      {"504", RawAlbum::imagePath(), statusAnswer(504), 2, "HTTP 504 Gateway Timeout"},
      {"reset", RawAlbum::imagePath(), reset, 2, "connection reset"},
      {"no answer", RawAlbum::imagePath(), noAnswer, 1, "connection closed without an answer"},
      {"cut body", RawAlbum::imagePath(), cutBody, 2, "body cut at 100 of 1000 bytes"},
      {"cut without length", RawAlbum::imagePath(), cutWithoutLength, 2,
       "body cut short: the connection closed after 100 bytes, before the image's end"},
      {"cut without length three times", RawAlbum::imagePath(), cutWithoutLength, 3,
       "body cut short: the connection closed after 100 bytes, before the image's end"},
      {"speed floor", RawAlbum::imagePath(), stall, 1, "less than 1 KiB arrived in 1 s"},
      {"listing 503", RawAlbum::listingPath(), statusAnswer(503), 2,
       "HTTP 503 Service Unavailable"},
      {"detail reset", RawAlbum::detailPath(), reset, 1, "connection reset"},
      {"large page cut", RawAlbum::largePagePath(), cutBody, 1, "body cut at 100 of 1000 bytes"},
  };
  // Every case gets a new RawAlbum, so faults queued for one case never reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawAlbum album;
    for (int i = 0; i < c.times; ++i) album.queue(c.path, c.fault);
    emptyDest();
    // Called with no options, so the default number of tries applies. The case that fails three
    // times uses the last of four tries ("try 2 of 4"): three failures plus the answer make four
    // requests.
    const ChildOutcome o = download(album);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // The stdout row holds the photo number, the image address and the result word, separated by
    // tabs.
    EXPECT_EQ(o.out, "1\t" + album.base() + "large/1.jpg\t下载成功\n") << o.err;
    EXPECT_EQ(savedPhoto(), RawAlbum::photo());
    // One request for each queued fault, plus the one that was answered.
    EXPECT_EQ(album.requestsOf(c.path).size(), static_cast<size_t>(c.times + 1));
    // One retry line for each failure; the answered request adds none.
    EXPECT_EQ(retryLines(o.err, c.cause), static_cast<size_t>(c.times)) << o.err;
    // Every case fails at least once, so the first retry always announces try 2 of 4.
    EXPECT_NE(o.err.find("; try 2 of 4 in "), std::string::npos) << o.err;
  }
}

TEST_F(CliRetries, AnswersThatStayAreAskedOnce) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    Fault fault;
    std::string cause;  // the photo's line on stderr
  } cases[] = {
      {"404", {}, statusAnswer(404), "photo 1: HTTP 404"},
      {"403", {}, statusAnswer(403), "photo 1: HTTP 403"},
      {"503 with --retries 0", {"--retries", "0"}, statusAnswer(503), "photo 1: HTTP 503"},
      {"reset with --retries 0", {"--retries", "0"}, reset, "photo 1: connection reset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawAlbum album;
    // Five faults are queued so that any retry would meet another fault. A count of exactly one
    // request, checked below, shows the CLI did not ask again.
    for (int i = 0; i < 5; ++i) album.queue(RawAlbum::imagePath(), c.fault);
    const ChildOutcome o = download(album, c.options);
    // The photo fails, so the run exits with 1 rather than 0, and the row gets the failure word.
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(o.out, "1\t" + album.base() + "large/1.jpg\t下载失败\n") << o.err;
    EXPECT_EQ(album.requestsOf(RawAlbum::imagePath()).size(), 1u);
    EXPECT_NE(o.err.find("velmorin-cli: " + c.cause), std::string::npos) << o.err;
    // No "; try " anywhere on stderr: a 404 or 403 is never retried, and --retries 0 stops retries
    // for 503 and reset too.
    EXPECT_EQ(o.err.find("; try "), std::string::npos) << o.err;
  }
}

TEST_F(CliRetries, RetryAfterSetsTheWait) {
  RawAlbum album;
  // Retry-After of 2 replaces the 20 ms backoff as the wait before the second try.
  album.queue(RawAlbum::imagePath(), statusAnswer(503, {{"Retry-After", "2"}}));
  const ChildOutcome o = download(album);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  const auto asked = album.requestsOf(RawAlbum::imagePath());
  ASSERT_EQ(asked.size(), 2u);
  // Measured between the server's arrival times of the two requests, not by the CLI's own clock.
  EXPECT_GE(asked[1].received - asked[0].received, std::chrono::seconds(2));
  EXPECT_NE(o.err.find("HTTP 503 Service Unavailable; try 2 of 4 in 2.0 s"), std::string::npos)
      << o.err;
}

// --sleep waits before each photo's image, --sleep-request before each page, as the
// options of that name do elsewhere.
TEST_F(CliRetries, SleepWaitsBeforeEachPhotoAndSleepRequestBeforeEachPage) {
  using std::chrono::milliseconds;
  const struct {
    std::vector<std::string> options;
    // Lower bounds of the expected waits. A range such as 1.2-1.5 is checked against its low end,
    // 1200 ms.
    milliseconds beforePage, beforeImage;
  } cases[] = {
      {{"--sleep", "1.2-1.5"}, milliseconds(0), milliseconds(1200)},
      {{"--sleep-request", "0.4"}, milliseconds(400), milliseconds(0)},
      {{"--sleep", "0.5", "--sleep-request", "0.3-0.35"}, milliseconds(300), milliseconds(500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.front());
    RawAlbum album;
    emptyDest();
    const auto started = std::chrono::steady_clock::now();
    const ChildOutcome o = download(album, c.options);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // The order is listing, detail, large-image page, image. The first request is measured from
    // the start of the run, and each later one from the request before it.
    const auto requests = album.server().requests();
    ASSERT_EQ(requests.size(), 4u);  // listing, detail, large-image page, image
    EXPECT_GE(requests[0].received - started, c.beforePage);
    for (size_t i = 1; i < 3; ++i)
      EXPECT_GE(requests[i].received - requests[i - 1].received, c.beforePage) << i;
    const auto beforeImage = requests[3].received - requests[2].received;
    EXPECT_GE(beforeImage, c.beforeImage);
    // Without --sleep-request the pages do not wait for the photo's sleep.
    if (c.beforePage == milliseconds(0)) {
      // With only --sleep, all three pages arrive sooner than the image's own wait, so the photo's
      // sleep was not spent before the pages.
      EXPECT_LT(requests[2].received - started, beforeImage);
    }
  }

  RawAlbum album;
  for (const char* option : {"--sleep", "--sleep-request"}) {
    // A non-number, a range whose end is below its start, and a negative value are each refused.
    for (const char* wrong : {"x", "2-1", "-1"}) {
      const ChildOutcome usage = download(album, {option, wrong});
      // Exit code 2 marks a usage error, and the message names the option it rejected.
      EXPECT_EQ(usage.exitCode, 2) << option << " " << wrong;
      EXPECT_NE(usage.err.find(option), std::string::npos) << usage.err;
    }
  }
}

}  // namespace
}  // namespace velmorin
