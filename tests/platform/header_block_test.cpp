// Reading one header's value from an answer's header block, as the transfer policy (any
// answer's Retry-After) and the wall session (a 414's Retry-After) both do.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/header_block.h"

namespace velmorin {
namespace {

// answerHeaderValue reads only the last block, after redirects or a 100 Continue. The name must
// match whole, in any case, directly before the colon; the status line and folded lines never
// match. Spaces and tabs around the value are trimmed and inner ones kept. An empty value still
// counts as present, the first of two lines wins, and a block without its closing empty line is
// still read.
TEST(AnswerHeaderValue, ReadsTheLastAnswersBlock) {
  const struct {
    const char* what;
    std::string block;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"after the status line", "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\n\r\n",
       "Retry-After", "5"},
      {"among other lines",
       "HTTP/1.1 414 URI Too Long\r\nServer: x\r\nRetry-After: 120\r\nContent-Length: 0\r\n\r\n",
       "Retry-After", "120"},
      {"name in lower case", "HTTP/1.1 429 Too Many\r\nretry-after: 3\r\n\r\n", "Retry-After", "3"},
      {"asked in another case", "HTTP/1.1 429 Too Many\r\nRetry-After: 3\r\n\r\n", "RETRY-after",
       "3"},
      {"no space after the colon", "HTTP/2 429\r\nRetry-After:7\r\n\r\n", "Retry-After", "7"},
      {"spaces and tabs around the value", "HTTP/2 429\r\nRetry-After: \t 7 \t\r\n\r\n",
       "Retry-After", "7"},
      {"inner spaces kept",
       "HTTP/1.1 503 x\r\nRetry-After:  Wed, 21 Oct 2026 07:28:00 GMT \r\n\r\n", "Retry-After",
       "Wed, 21 Oct 2026 07:28:00 GMT"},
      {"an empty value is there", "HTTP/1.1 503 x\r\nRetry-After:\r\n\r\n", "Retry-After", ""},
      {"the first of two lines", "HTTP/1.1 503 x\r\nRetry-After: 1\r\nRetry-After: 2\r\n\r\n",
       "Retry-After", "1"},
      {"missing", "HTTP/1.1 503 x\r\nContent-Length: 0\r\n\r\n", "Retry-After", std::nullopt},
      {"only a status line", "HTTP/1.1 503 x\r\n\r\n", "Retry-After", std::nullopt},
      {"empty block", "", "Retry-After", std::nullopt},
      {"the status line is no header", "HTTP/1.1 503 Retry-After: 9\r\n\r\n", "Retry-After",
       std::nullopt},
      {"a longer name", "HTTP/1.1 503 x\r\nRetry-After-Ms: 300\r\n\r\n", "Retry-After",
       std::nullopt},
      {"a name ending in it", "HTTP/1.1 503 x\r\nX-Retry-After: 3\r\n\r\n", "Retry-After",
       std::nullopt},
      {"a space before the colon", "HTTP/1.1 503 x\r\nRetry-After : 3\r\n\r\n", "Retry-After",
       std::nullopt},
      {"a folded line", "HTTP/1.1 503 x\r\nX-Note: a\r\n Retry-After: 4\r\n\r\n", "Retry-After",
       std::nullopt},
      {"without the closing empty line", "HTTP/1.1 503 x\r\nRetry-After: 2", "Retry-After", "2"},
      {"redirect then answer: the last block counts",
       "HTTP/1.1 302 Found\r\nRetry-After: 1\r\nLocation: /b\r\n\r\n"
       "HTTP/1.1 503 x\r\nRetry-After: 9\r\n\r\n",
       "Retry-After", "9"},
      {"redirect then answer without it",
       "HTTP/1.1 302 Found\r\nRetry-After: 1\r\nLocation: /b\r\n\r\nHTTP/1.1 503 x\r\n\r\n",
       "Retry-After", std::nullopt},
      {"interim answer then the real one",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 429 x\r\nRetry-After: 6\r\n\r\n", "Retry-After", "6"},
      {"two redirects, read from the last",
       "HTTP/1.1 301 x\r\nLocation: /b\r\n\r\nHTTP/1.1 302 x\r\nLocation: /c\r\n\r\n"
       "HTTP/1.1 200 OK\r\nLocation: /d\r\n\r\n",
       "Location", "/d"},
  };
  for (const auto& c : cases) {
    // The returned view points into c.block, which lives through this iteration.
    const std::optional<std::string_view> got = answerHeaderValue(c.block, c.name);
    // It is turned into an optional string so EXPECT_EQ can compare it and print both sides.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.value) << c.what;
  }
}

}  // namespace
}  // namespace velmorin
