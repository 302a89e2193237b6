// requestFile with a body sink: the final answer's body goes to the sink as it arrives,
// decoded, capped, and begun anew on each try and after each redirect; nothing of it comes
// back as the call's result. A sink that refuses ends the transfer as a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "album/photo_answer.h"
#include "album/streamed_answer.h"
#include "base/codepage.h"
#include "net/file/request_file.h"
#include "platform/transfer_policy.h"
#include "support/compressed.h"
#include "support/cookie_home.h"
#include "support/raw_server.h"
#include "support/recording_host.h"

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
    const Bytes result = requestFile({.url = Text::fromBytes(server.url("/1.jpg")),
                                      .cookies = session,
                                      .transfer = &transfer,
                                      .sink = &sink});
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

// A body ended by the server closing the connection, without a declared length.
std::string closeDelimited(const std::string& body) {
  return testing::answerHead(200, {{"Content-Type", "image/jpeg"}}) + body;
}

// The transfer policy judges each try of a streamed image by what its sink was given: the
// size, the first 64 KiB and the last 4 KiB of that try's body, so that a 300 KB image cut
// short is asked again like after a reset, and one that arrived whole is not.
TEST(StreamedBodies, ThePolicyJudgesEachTryByWhatTheSinkGot) {
  testing::CookieHome home;
  ::setenv("VELMORIN_BACKOFF_MS", "1", 1);
  const std::string half = kImage.substr(0, kImage.size() / 2);
  const std::string cutWords = "body cut short: the connection closed after " +
                               std::to_string(half.size()) + " bytes, before the image's end";
  struct Row {
    const char* name;
    std::vector<std::string> answers;  // one per request in order (the last one repeats)
    int retries;
    std::vector<std::string> bodies;  // each try's body, as the sink got it
    std::vector<std::string> causes;  // what the policy's judge said of each try
  };
  const std::vector<Row> rows = {
      {"cut, then whole",
       {closeDelimited(half), closeDelimited(kImage)},
       3,
       {half, kImage},
       {cutWords, ""}},
      {"cut every time",
       {closeDelimited(half)},
       2,
       {half, half, half},
       {cutWords, cutWords, cutWords}},
      {"whole at once", {closeDelimited(kImage)}, 3, {kImage}, {""}},
      {"a short one, whole",
       {closeDelimited(kImage.substr(0, 4) + "\xff\xd9")},
       3,
       {kImage.substr(0, 4) + "\xff\xd9"},
       {""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::size_t asked = 0;
    RawServer server([&](const RawRequest&, RawConnection& connection) {
      connection.send(row.answers[std::min(asked++, row.answers.size() - 1)]);
      connection.close();
    });
    std::vector<SunkBody> seen;
    std::vector<std::string> causes;
    setTransferPolicy(
        TransferPolicy{.retries = row.retries, .photoTrouble = [&](const TransferResult& r) {
                         seen.push_back(r.sunk);
                         causes.push_back(cutShortCause(r));
                         return causes.back();
                       }});
    CollectingSink sink;
    TransferOutcome transfer;
    Text session;
    requestFile({.url = Text::fromBytes(server.url("/1.jpg")),
                 .cookies = session,
                 .transfer = &transfer,
                 .sink = &sink});
    setTransferPolicy(std::nullopt);
    EXPECT_EQ(causes, row.causes);
    ASSERT_EQ(seen.size(), row.bodies.size());
    for (size_t k = 0; k < seen.size(); ++k) {
      const std::string& body = row.bodies[k];
      const std::string head = body.substr(0, std::min(body.size(), kSunkHeadBytes));
      const std::string tail = body.substr(body.size() - std::min(body.size(), kSunkTailBytes));
      EXPECT_EQ(seen[k].size, body.size()) << "try " << k + 1;
      EXPECT_TRUE(std::string(seen[k].head.begin(), seen[k].head.end()) == head) << "try " << k + 1;
      EXPECT_TRUE(std::string(seen[k].tail.begin(), seen[k].tail.end()) == tail) << "try " << k + 1;
    }
    EXPECT_EQ(transfer.tries, static_cast<int>(row.bodies.size()));
    EXPECT_TRUE(sink.got == row.bodies.back()) << sink.got.size();
    EXPECT_EQ(sink.restarts, static_cast<int>(row.bodies.size()));
  }
  ::unsetenv("VELMORIN_BACKOFF_MS");
}

// A photo's file as the sink: the policy walks the whole body the file shows, so a GIF cut
// just after a 0x3B inside its image data (its last byte the trailer's) is asked again, and
// the file ends up holding the whole GIF.
TEST(StreamedBodies, AFileSinkShowsThePolicyTheWholeBody) {
  testing::CookieHome home;
  testing::TempDir dir;
  ::setenv("VELMORIN_BACKOFF_MS", "1", 1);
  std::string blocks;
  for (int k = 0; k < 1200; ++k) blocks += "\xFF" + std::string(255, k == 600 ? '\x3B' : 'g');
  const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13) +
                          std::string("\x2C\0\0\0\0\x01\0\x01\0\0\x02", 11) + blocks +
                          std::string("\0\x3B", 2);
  const std::string cut = gif.substr(0, 24 + 600 * 256 + 2);
  ASSERT_EQ(cut.back(), '\x3B');
  std::size_t asked = 0;
  RawServer server([&](const RawRequest&, RawConnection& connection) {
    connection.send(closeDelimited(asked++ == 0 ? cut : gif));
    connection.close();
  });
  std::vector<std::string> causes;
  setTransferPolicy(TransferPolicy{.retries = 2, .photoTrouble = [&](const TransferResult& r) {
                                     causes.push_back(cutShortCause(r));
                                     return causes.back();
                                   }});
  StreamedAnswer answer(std::filesystem::path(dir.path()) / "1.gif");
  TransferOutcome transfer;
  Text session;
  requestFile({.url = Text::fromBytes(server.url("/1.gif")),
               .cookies = session,
               .transfer = &transfer,
               .sink = &answer});
  setTransferPolicy(std::nullopt);
  ::unsetenv("VELMORIN_BACKOFF_MS");
  const std::vector<std::string> expected = {"body cut short: the connection closed after " +
                                                 std::to_string(cut.size()) +
                                                 " bytes, before the image's end",
                                             ""};
  EXPECT_EQ(causes, expected);
  EXPECT_EQ(transfer.tries, 2);
  const ByteView written = answer.written();
  EXPECT_TRUE(std::string(written.begin(), written.end()) == gif) << written.size();
}

}  // namespace
}  // namespace velmorin
