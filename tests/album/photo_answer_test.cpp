// The verdict on an image answer: every way an answer can fail to be the photo, each
// refused with its cause, and the answers that are the photo though they look odd.
#include "album/photo_answer.h"
#include "support/byte_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>

namespace velmorin {
namespace {

const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "photo bytes" + "\xFF\xD9";

TransferOutcome declared(const Text& type = Text("image/jpeg")) {
  TransferOutcome t;
  t.stage = TransferStage::answered;
  t.status = 200;
  t.ok = true;
  t.lengthDeclared = true;
  t.contentType = type.bytes();
  return t;
}

TransferOutcome closedByServer(const Text& type = Text("image/jpeg")) {
  TransferOutcome t = declared(type);
  t.lengthDeclared = false;
  return t;
}

TEST(PhotoVerdict, RefusesEveryAnswerThatIsNotThePhotoAndSaysWhy) {
  TransferOutcome notSent;
  TransferOutcome noAnswer = declared();
  noAnswer.status = 0;
  noAnswer.ok = false;
  noAnswer.cause = "connection refused";
  TransferOutcome partial = declared();
  partial.status = 206;
  TransferOutcome notFound = declared();
  notFound.status = 404;
  TransferOutcome redirect = declared();
  redirect.status = 302;
  TransferOutcome cut = declared();
  cut.ok = false;
  cut.cause = "body cut at 10 of 20 bytes";
  TransferOutcome cutNoCause = cut;
  cutNoCause.cause = "";
  TransferOutcome excess = declared();
  excess.excess = true;

  struct Case {
    const char* what;
    TransferOutcome transfer;
    std::string body;
    const char* cause;  // a part of the cause
  } cases[] = {
      {"never sent", notSent, kJpeg, "not sent"},
      {"no answer", noAnswer, "", "connection refused"},
      {"206", partial, kJpeg, "HTTP 206 Partial Content"},
      {"404 with an image", notFound, kJpeg, "HTTP 404"},
      {"302", redirect, kJpeg, "HTTP 302"},
      {"transfer cut", cut, kJpeg, "body cut at 10 of 20 bytes"},
      {"transfer failed without a cause", cutNoCause, kJpeg, "transfer failed"},
      {"bytes beyond the answer", excess, kJpeg, "beyond"},
      {"empty", declared(), "", "empty answer"},
      {"error page with 200", declared(Text("text/html")), "<html>busy</html>",
       "not an image (HTML, text/html)"},
      {"HTML called image/jpeg", declared(), "\n<html>login</html>",
       "not an image (HTML, image/jpeg)"},
      {"JSON", declared(Text("application/json")), "{\"error\":1}", "JSON"},
      {"XML", declared(Text("image/svg+xml")), "<?xml version=\"1.0\"?><svg/>", "XML"},
      {"text called image/jpeg", declared(), "slow down", "text"},
      {"gzip bytes called image/jpeg", declared(), std::string("\x1F\x8B\x08\x00pk", 6),
       "compressed"},
      {"unknown bytes without image type", declared(Text("application/octet-stream")),
       std::string("\x01\x02\x03\x00", 4), "unknown bytes, application/octet-stream"},
      {"unknown bytes without any type", declared(Text("")), std::string("\x01\x02\x03\x00", 4),
       "not an image (unknown bytes)"},
      {"closed before the JPEG end", closedByServer(), kJpeg.substr(0, 10), "cut short"},
      {"closed, video after the JPEG end", closedByServer(), kJpeg + "ftypmp42", "cut short"},
      {"closed, unknown format", closedByServer(), std::string("\x01\x02\x03\x00", 4),
       "no end to check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PhotoVerdict verdict = judgePhotoAnswer(c.transfer, testing::bytesOf(c.body));
    EXPECT_FALSE(verdict.accepted);
    EXPECT_NE(verdict.cause.find(c.cause), std::string::npos) << verdict.cause;
  }
}

TEST(PhotoVerdict, AcceptsThePhotoInEachShapeItMayCome) {
  TransferOutcome created = declared();
  created.status = 201;
  struct Case {
    const char* what;
    TransferOutcome transfer;
    std::string body;
  } cases[] = {
      {"a JPEG with its length", declared(), kJpeg},
      {"a JPEG without a type", declared(Text("")), kJpeg},
      {"a JPEG called text/html: its bytes decide", declared(Text("text/html")), kJpeg},
      {"a phone's video after the JPEG end, length declared", declared(), kJpeg + "ftypmp42 video"},
      {"a JPEG closed by the server at its end", closedByServer(), kJpeg},
      {"another 2xx", created, kJpeg},
      {"an unknown format the answer calls an image", declared(Text(" Image/X-Raw ")),
       std::string("\x01\x02\x03\x00", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PhotoVerdict verdict = judgePhotoAnswer(c.transfer, testing::bytesOf(c.body));
    EXPECT_TRUE(verdict.accepted) << verdict.cause;
    EXPECT_EQ(verdict.cause, "");
  }
}

// What a sink was given of body: its size and its first and last bytes.
SunkBody sunkOf(const std::string& body, size_t head, size_t tail) {
  SunkBody sunk;
  sunk.size = body.size();
  sunk.head.assign(body.begin(), body.begin() + static_cast<long>(std::min(head, body.size())));
  sunk.tail.assign(body.end() - static_cast<long>(std::min(tail, body.size())), body.end());
  return sunk;
}

// A cut is judged alike whether the body was held or went to a sink: what the policy asks
// again (a close-delimited image without its end) and nothing else.
TEST(CutShort, HeldAndStreamedBodiesAreJudgedAlike) {
  // A JPEG larger than the head a sink keeps, so that only head and tail are seen.
  const std::string large = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, 'p') +
                            "\xFF\xD9";
  TransferOutcome failed = closedByServer();
  failed.ok = false;
  TransferOutcome notFound = closedByServer();
  notFound.status = 404;
  TransferOutcome excess = closedByServer();
  excess.excess = true;
  struct Case {
    const char* what;
    TransferOutcome transfer;
    std::string body;
    std::string cause;  // "" when not worth asking again
  } cases[] = {
      {"closed before the JPEG end", closedByServer(), large.substr(0, 1000),
       "body cut short: the connection closed after 1000 bytes, before the image's end"},
      {"closed at the JPEG end", closedByServer(), large, ""},
      {"declared length: the transfer judges it", declared(), large.substr(0, 1000), ""},
      {"a failed transfer: its own cause retries it", failed, large.substr(0, 1000), ""},
      {"an error page", notFound, large.substr(0, 1000), ""},
      {"bytes beyond the answer", excess, large.substr(0, 1000), ""},
      {"no image signature", closedByServer(), "<html>cut", ""},
      {"empty", closedByServer(), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cutShortCause(c.transfer, testing::bytesOf(c.body)), c.cause);
    EXPECT_EQ(cutShortCause(c.transfer, sunkOf(c.body, 64, 16)), c.cause);
    // The policy's look: the held body, else what the sink was given.
    TransferResult held;
    static_cast<TransferOutcome&>(held) = c.transfer;
    held.body.assign(c.body.begin(), c.body.end());
    EXPECT_EQ(cutShortCause(held), c.cause);
    TransferResult streamed;
    static_cast<TransferOutcome&>(streamed) = c.transfer;
    streamed.sunk = sunkOf(c.body, 64, 16);
    EXPECT_EQ(cutShortCause(streamed), c.cause);
  }
}

// A sink holding what it was given, which it can show whole (as a file does, mapped) or not.
class ShowingSink : public BodySink {
 public:
  ShowingSink(std::string body, bool shows) : body_(std::move(body)), shows_(shows) {}
  bool restart() override { return true; }
  bool write(const char*, std::size_t) override { return true; }
  std::span<const std::uint8_t> written() override {
    return shows_ ? testing::bytesOf(body_) : std::span<const std::uint8_t>();
  }

 private:
  std::string body_;
  bool shows_;
};

// A GIF whose one image block carries the trailer byte 0x3B inside its data, and a PNG whose
// data chunk carries an IEND chunk's bytes: cut just after those, their last bytes look like
// the format's end. Only a walk of the whole body tells.
TEST(CutShort, ABodyTheSinkShowsWholeIsWalkedToItsEnd) {
  std::string gifData(255, 'g');
  gifData[100] = '\x3B';
  const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13) +
                          std::string("\x2C\0\0\0\0\x01\0\x01\0\0\x02", 11) + "\xFF" + gifData +
                          std::string("\0\x3B", 2);
  const size_t gifCut = gif.find('\x3B', 13) + 1;
  const std::string lookalike("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
  const std::string pngData = std::string(506, 'p') + lookalike +
                              std::string(506, 'q');  // 0x400 bytes
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string("\0\0\0\x0DIHDR", 8) +
                          std::string(13, '\0') + std::string(4, 'c') +
                          std::string("\0\0\x04\x00IDAT", 8) + pngData + std::string(4, 'c') +
                          lookalike;
  const size_t pngCut = png.find(lookalike) + lookalike.size();
  const auto cut = [](size_t n) {
    return "body cut short: the connection closed after " + std::to_string(n) +
           " bytes, before the image's end";
  };
  struct Case {
    const char* what;
    std::string body;
    bool shows;
    std::string cause;
  } cases[] = {
      {"a GIF cut after a 0x3B in its data, shown whole", gif.substr(0, gifCut), true, cut(gifCut)},
      {"a PNG cut after an IEND look-alike, shown whole", png.substr(0, pngCut), true, cut(pngCut)},
      {"the whole GIF, shown whole", gif, true, ""},
      {"the whole PNG, shown whole", png, true, ""},
      // Without the whole body only the last bytes count, and these look like an end.
      {"the cut GIF, not shown", gif.substr(0, gifCut), false, ""},
      {"the cut PNG, not shown", png.substr(0, pngCut), false, ""},
  };
  ASSERT_EQ(imageSignature(testing::bytesOf(gif)), ImageFormat::gif);
  ASSERT_EQ(imageSignature(testing::bytesOf(png)), ImageFormat::png);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowingSink sink(c.body, c.shows);
    TransferResult streamed;
    static_cast<TransferOutcome&>(streamed) = closedByServer();
    streamed.sunk = sunkOf(c.body, 64, 16);
    streamed.sunk.sink = &sink;
    EXPECT_EQ(cutShortCause(streamed), c.cause);
  }
}

}  // namespace
}  // namespace velmorin
