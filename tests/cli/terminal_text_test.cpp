// What reaches the terminal of text a server or a file sent: control characters as escapes.
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

namespace velmorin {
namespace {

TEST(TerminalText, WritesEveryControlCharacterAsAnEscape) {
  const struct {
    const char* name;
    std::string text, shown;
  } cases[] = {
      {"plain", "image/jpeg; q=1", "image/jpeg; q=1"},
      {"UTF-8 kept", "text/html; charset=“utf-8” 新浪", "text/html; charset=“utf-8” 新浪"},
      {"ESC and BEL", "a\x1b]0;title\x07z", "a\\x1b]0;title\\x07z"},
      {"CSI sequence", "\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
      {"CR LF TAB", "one\r\ntwo\tthree", "one\\x0d\\x0atwo\\x09three"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"C1 CSI in UTF-8",
       "x\xc2\x9b"
       "2J",
       "x\\xc2\\x9b2J"},
      {"C1 NEL in UTF-8", "x\xc2\x85y", "x\\xc2\\x85y"},
      {"U+00A0 is no control", "x\xc2\xa0y", "x\xc2\xa0y"},
      {"a lone 0xC2 at the end", "x\xc2", "x\xc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(terminalText(c.text), c.shown) << c.name;
}

}  // namespace
}  // namespace velmorin
