// requestFile with a body sink: the final answer's body goes to the sink as it arrives,
// decoded, capped, and begun anew on each try and after each redirect; nothing of it comes
// back as the call's result. A sink that refuses ends the transfer as a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "net/file/request_file.h"
#include "platform/transfer_policy.h"
#include "support/compressed.h"
#include "support/cookie_home.h"
#include "support/raw_server.h"

namespace velmorin {
namespace {

using testing::RawConnection;
using testing::RawRequest;
using testing::RawServer;

// Keeps what it is given; refuses once it holds more than `room` bytes.
struct CollectingSink final : BodySink {
  bool restart() override {
    ++restarts;
    got.clear();
    return true;
  }
  bool write(const char* data, std::size_t size) override {
    got.append(data, size);
    return got.size() <= room;
  }
  std::string got;
  int restarts = 0;
  std::size_t room = std::numeric_limits<std::size_t>::max();
};

const std::string kImage = "\xff\xd8\xff\xe0" + std::string(300000, '\x5a') + "\xff\xd9";

struct Case {
  const char* name;
  // The answers of the server, one per request in order (the last one repeats).
  std::vector<std::string> answers;
  int retries;        // of the transfer policy installed; -1 none
  std::size_t room;   // the sink's
  bool ok;            // the transfer's outcome
  std::string got;    // what the sink holds at the end
  int restarts;       // times the sink was begun
  std::string cause;  // the outcome's cause
};

std::string declared(const std::string& body, std::size_t sent) {
  return testing::answerHead(200, {{"Content-Type", "image/jpeg"},
                                   {"Content-Length", std::to_string(body.size())}}) +
         body.substr(0, sent);
}

TEST(StreamedBodies, TheFinalBodyGoesToTheSinkWholeAndOnlyOnce) {
  testing::CookieHome home;
  ::setenv("VELMORIN_BACKOFF_MS", "1", 1);
  const std::string gz = testing::gzipped(kImage);
  const std::vector<Case> cases = {
      {"declared", {declared(kImage, kImage.size())}, -1, SIZE_MAX, true, kImage, 1, ""},
      {"chunked",
       {testing::answerHead(200, {{"Transfer-Encoding", "chunked"}}) +
        testing::chunked(kImage, 7000)},
       -1,
       SIZE_MAX,
       true,
       kImage,
       1,
       ""},
      {"gzip coded",
       {testing::answerHead(
            200, {{"Content-Encoding", "gzip"}, {"Content-Length", std::to_string(gz.size())}}) +
        gz},
       -1,
       SIZE_MAX,
       true,
       kImage,
       1,
       ""},
      {"after a redirect with a body",
       {testing::answerHead(302, {{"Location", "/final.jpg"}, {"Content-Length", "9"}}) +
            "moved...\n",
        declared(kImage, kImage.size())},
       -1,
       SIZE_MAX,
       true,
       kImage,
       1,
       ""},
      {"cut, then whole on the retry",
       {declared(kImage, 1000), declared(kImage, kImage.size())},
       1,
       SIZE_MAX,
       true,
       kImage,
       2,
       ""},
      {"cut without retries",
       {declared(kImage, 1000)},
       -1,
       SIZE_MAX,
       false,
       kImage.substr(0, 1000),
       1,
       "body cut at 1000 of " + std::to_string(kImage.size()) + " bytes"},
      {"declared past the cap",
       {testing::answerHead(200, {{"Content-Length", "300000000"}})},
       -1,
       SIZE_MAX,
       false,
       "",
       0,
       "over the size limit"},
      {"the sink refuses",
       {declared(kImage, kImage.size())},
       2,
       5000,
       false,
       "",
       1,
       "the body could not be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t asked = 0;
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      const std::string& answer = c.answers[std::min(asked++, c.answers.size() - 1)];
      connection.send(answer);
      connection.close();
    });
    if (c.retries >= 0) setTransferPolicy(TransferPolicy{.retries = c.retries});
    CollectingSink sink;
    sink.room = c.room;
    TransferOutcome transfer;
    Text session;
    const Bytes result = requestFile(
        {.url = server.url("/1.jpg"), .cookies = session, .transfer = &transfer, .sink = &sink});
    setTransferPolicy(std::nullopt);
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(transfer.ok, c.ok) << transfer.cause;
    EXPECT_EQ(transfer.cause, c.cause);
    if (c.room == SIZE_MAX) {
      EXPECT_TRUE(sink.got == c.got) << sink.got.size();
    }
    EXPECT_EQ(sink.restarts, c.restarts);
    if (c.room != SIZE_MAX) {
      EXPECT_EQ(server.requests().size(), 1U) << "a refusing sink is final";
    }
  }
  ::unsetenv("VELMORIN_BACKOFF_MS");
}

}  // namespace
}  // namespace velmorin
