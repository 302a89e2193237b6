// The progress line cut to the terminal's columns: wide characters take two, and no
// UTF-8 character is ever cut in half.
#include "cli/terminal_width.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace velmorin {
namespace {

TEST(TerminalWidth, ALineIsCutAtItsColumnsAndNeverInsideACharacter) {
  const struct {
    std::string line;
    int columns;
    std::string cut;
  } cases[] = {
      {"12/65 photos, 1.2 photos/s", 80, "12/65 photos, 1.2 photos/s"},
      {"12/65 photos, 1.2 photos/s", 12, "12/65 photos"},
      {"12/65 photos", 0, ""},
      // 图 is wide: three of them take six columns, so five columns hold two.
      {"图图图", 5, "图图"},
      {"图图图", 6, "图图图"},
      {"a图b", 2, "a"},
      {"a图b", 3, "a图"},
      // Two-byte é and four-byte 📷 (wide): cut after whole characters.
      {"é", 1, "é"},
      {"xé", 1, "x"},
      {"📷x", 1, ""},
      {"📷x", 2, "📷"},
      {"📷x", 3, "📷x"},
      // Fullwidth and Hangul are wide; Greek is not.
      {"ＡＢ", 3, "Ａ"},
      {"한국", 2, "한"},
      {"αβγ", 2, "αβ"},
      // A byte that is not UTF-8 is one column of its own, and a cut-short character too.
      {"\xff\xfe"
       "ab",
       3,
       "\xff\xfe"
       "a"},
      {"ab\xe4\xb8", 3, "ab\xe4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " in " + std::to_string(c.columns));
    EXPECT_EQ(cutToColumns(c.line, c.columns), c.cut);
    EXPECT_LE(displayColumns(cutToColumns(c.line, c.columns)), c.columns);
  }
}

TEST(TerminalWidth, ColumnsCountWideCharactersTwice) {
  const struct {
    std::string text;
    int columns;
  } cases[] = {{"", 0},  {"abc", 3}, {"下载成功", 8}, {"1/2 已存在", 10},
               {"é", 1}, {"📷", 2},   {"\xff", 1},     {"ｶﾀｶﾅ", 4}};
  for (const auto& c : cases) EXPECT_EQ(displayColumns(c.text), c.columns) << c.text;
}

// A descriptor that is no terminal: $COLUMNS, else 80.
TEST(TerminalWidth, WithoutATerminalColumnsComeFromTheEnvironment) {
  const struct {
    const char* columns;  // nullptr: unset
    int expected;
  } cases[] = {{nullptr, 80}, {"132", 132}, {"abc", 80}, {"0", 80}, {"40x", 80}};
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  for (const auto& c : cases) {
    if (c.columns == nullptr)
      ::unsetenv("COLUMNS");
    else
      ::setenv("COLUMNS", c.columns, 1);
    EXPECT_EQ(terminalColumns(pipeEnds[1]), c.expected) << (c.columns ? c.columns : "unset");
  }
  ::unsetenv("COLUMNS");
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace velmorin
