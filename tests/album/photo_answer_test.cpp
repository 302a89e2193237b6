// The verdict on an image answer: every way an answer can fail to be the photo, each
// refused with its cause, and the answers that are the photo though they look odd.
#include "album/photo_answer.h"
#include "support/byte_view.h"

#include <gtest/gtest.h>

#include <string>

namespace velmorin {
namespace {

const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "photo bytes" + "\xFF\xD9";

TransferOutcome declared(const Text& type = "image/jpeg") {
  TransferOutcome t;
  t.stage = TransferStage::answered;
  t.status = 200;
  t.ok = true;
  t.lengthDeclared = true;
  t.contentType = type;
  return t;
}

TransferOutcome closedByServer(const Text& type = "image/jpeg") {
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
      {"error page with 200", declared("text/html"), "<html>busy</html>",
       "not an image (HTML, text/html)"},
      {"HTML called image/jpeg", declared(), "\n<html>login</html>",
       "not an image (HTML, image/jpeg)"},
      {"JSON", declared("application/json"), "{\"error\":1}", "JSON"},
      {"XML", declared("image/svg+xml"), "<?xml version=\"1.0\"?><svg/>", "XML"},
      {"text called image/jpeg", declared(), "slow down", "text"},
      {"gzip bytes called image/jpeg", declared(), std::string("\x1F\x8B\x08\x00pk", 6),
       "compressed"},
      {"unknown bytes without image type", declared("application/octet-stream"),
       std::string("\x01\x02\x03\x00", 4), "unknown bytes, application/octet-stream"},
      {"unknown bytes without any type", declared(""), std::string("\x01\x02\x03\x00", 4),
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
    EXPECT_NE(verdict.cause.find(c.cause), Text::npos) << verdict.cause;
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
      {"a JPEG without a type", declared(""), kJpeg},
      {"a JPEG called text/html: its bytes decide", declared("text/html"), kJpeg},
      {"a phone's video after the JPEG end, length declared", declared(), kJpeg + "ftypmp42 video"},
      {"a JPEG closed by the server at its end", closedByServer(), kJpeg},
      {"another 2xx", created, kJpeg},
      {"an unknown format the answer calls an image", declared(" Image/X-Raw "),
       std::string("\x01\x02\x03\x00", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PhotoVerdict verdict = judgePhotoAnswer(c.transfer, testing::bytesOf(c.body));
    EXPECT_TRUE(verdict.accepted) << verdict.cause;
    EXPECT_EQ(verdict.cause, "");
  }
}

}  // namespace
}  // namespace velmorin
