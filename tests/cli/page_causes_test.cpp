// The words for a page of the album that gave the walk nothing.
#include "cli/page_causes.h"

#include <gtest/gtest.h>

#include "base/codepage.h"

namespace velmorin {
namespace {

// Builds the outcome of a request the server answered. The header block is the status line plus
// the blank line that ends it, so the wording can take the reason phrase from it: "HTTP/1.1 503
// Service Unavailable" reads "HTTP 503 Service Unavailable".
TransferOutcome answered(long status, const std::string& line, int tries) {
  TransferOutcome o;
  o.stage = TransferStage::answered;
  o.ok = true;
  o.status = status;
  o.headerBlock = line + "\r\n\r\n";
  o.tries = tries;
  return o;
}

// Builds an outcome with no whole answer: ok and status keep their defaults, and only the stage,
// cause and try count are set.
TransferOutcome unanswered(TransferStage stage, const std::string& cause, int tries) {
  TransferOutcome o;
  o.stage = stage;
  o.cause = cause;
  o.tries = tries;
  return o;
}

// Try counts read 1 as "once", 2 as "twice" and more as "N times". An unanswered page adds "(N
// tries)" only when it was tried more than once. notSent reads "could not be reached", while sent
// reads "got no whole answer".
TEST(PageCauses, APageFailureSaysWhatItGotAndHowOften) {
  const struct {
    TransferOutcome outcome;
    std::string words;
  } cases[] = {
      {answered(503, "HTTP/1.1 503 Service Unavailable", 4),
       "the album listing answered HTTP 503 Service Unavailable 4 times"},
      {answered(503, "HTTP/1.1 503 Service Unavailable", 2),
       "the album listing answered HTTP 503 Service Unavailable twice"},
      {answered(404, "HTTP/1.1 404 Not Found", 1),
       "the album listing answered HTTP 404 Not Found once"},
      {unanswered(TransferStage::notSent, "connection refused", 4),
       "the album listing could not be reached: connection refused (4 tries)"},
      {unanswered(TransferStage::notSent, "could not resolve host", 1),
       "the album listing could not be reached: could not resolve host"},
      {unanswered(TransferStage::sent, "connection reset", 3),
       "the album listing got no whole answer: connection reset (3 tries)"},
  };
  for (const auto& c : cases) EXPECT_EQ(pageFailure("the album listing", c.outcome), c.words);
}

// A body with "result":false is a refusal: without a login it blames the missing login, with one
// it blames the login and quotes msg and code. The code may come as a string or a number. A total
// of 0 blames the album, with a note when the owner is not all digits ("abc"). A body that is not
// JSON is "not a listing".
TEST(PageCauses, AnEmptyListingSaysWhatTheServiceSaid) {
  const Text refusal = Text(R"({"result":false,"code":"100001","msg":"login required"})");
  const Text empty = Text(R"({"result":true,"data":{"total":0,"photo_list":[]},"code":0})");
  const struct {
    Text body;
    std::string owner;
    bool haveLogin;
    std::string words;
  } cases[] = {
      {refusal, "123", false,
       "there is no login (the service said \"login required\", code 100001)"},
      {refusal, "123", true,
       "the listing answered but held no photo: the login is probably not valid (the service "
       "said \"login required\", code 100001)"},
      // Pages come as code-page-936 text; the service's words are shown as UTF-8.
      {fromUtf8(R"({"result":false,"code":20003,"msg":"用户不存在"})"), "123", true,
       "the listing answered but held no photo: the login is probably not valid (the service "
       "said \"用户不存在\", code 20003)"},
      {empty, "123", true,
       "the listing says the album of user 123 holds no photo: it is empty or does not exist"},
      {empty, "abc", true,
       "the listing says the album of user abc holds no photo: it is empty or does not exist; "
       "the user id abc is not a number, as the service's user ids are"},
      {Text("<html>log in</html>"), "123", true,
       "the album listing's answer is not a listing: the login is probably not valid"},
      {Text("<html>log in</html>"), "123", false,
       "there is no login, and the album listing's answer is not a listing"},
  };
  // The body is printed on failure, since several cases share one owner and login flag.
  for (const auto& c : cases)
    EXPECT_EQ(emptyListingCause(c.body, c.owner, c.haveLogin), c.words) << c.body;
}

}  // namespace
}  // namespace velmorin
