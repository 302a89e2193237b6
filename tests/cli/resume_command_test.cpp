// The command printed on Ctrl-C: the same run, resuming, pasteable into a shell.
#include "cli/resume_command.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace velmorin {
namespace {

TEST(ResumeCommand, QuotesOnlyWhatTheShellWouldChange) {
  const struct {
    const char* word;
    const char* quoted;
  } cases[] = {
      {"http://photo.weibo.com/123/talbum/index", "http://photo.weibo.com/123/talbum/index"},
      {"/home/me/新浪", "/home/me/新浪"},
      {"my photos", "'my photos'"},
      {"it's", "'it'\\''s'"},
      {"a&b;c$(x)`y`", "'a&b;c$(x)`y`'"},
      {"~", "'~'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(shellWord(c.word), c.quoted) << c.word;
}

// The same command keeps what was saved; only --overwrite would ask it all again.
TEST(ResumeCommand, IsTheSameCommandWithoutOverwrite) {
  EXPECT_EQ(resumeCommand({"velmorin-cli", "-d", "my photos", "http://h/1/talbum"}),
            "velmorin-cli -d 'my photos' http://h/1/talbum");
  EXPECT_EQ(resumeCommand({"velmorin-cli", "--overwrite", "-d", "x", "http://h/1/talbum"}),
            "velmorin-cli -d x http://h/1/talbum");
  // After "--" it is a link's text, not the option.
  EXPECT_EQ(resumeCommand({"velmorin-cli", "--", "--overwrite"}), "velmorin-cli -- --overwrite");
  EXPECT_EQ(resumeCommand({"./velmorin-cli", "--skip-existing", "http://h/1/talbum"}),
            "./velmorin-cli --skip-existing http://h/1/talbum");
  EXPECT_EQ(resumeCommand({"velmorin-cli", "-i", "albums.txt", "--fast-skip"}),
            "velmorin-cli -i albums.txt --fast-skip");
}

// The destination in the command is absolute, however it was given, so the command resumes
// from any folder.
TEST(ResumeCommand, NamesTheDestinationAbsolute) {
  const std::string dest = "/home/me/photos";
  const struct {
    std::vector<std::string> argv;
    std::string command;
  } cases[] = {
      {{"velmorin-cli", "-d", "photos", "L"}, "velmorin-cli -d /home/me/photos L"},
      {{"velmorin-cli", "--dest", "./photos", "L"}, "velmorin-cli --dest /home/me/photos L"},
      {{"velmorin-cli", "--destination", "p", "L"}, "velmorin-cli --destination /home/me/photos L"},
      {{"velmorin-cli", "--dest=photos", "L"}, "velmorin-cli --dest=/home/me/photos L"},
      {{"velmorin-cli", "--destination=photos", "L"},
       "velmorin-cli --destination=/home/me/photos L"},
      {{"velmorin-cli", "-dphotos", "L"}, "velmorin-cli -d/home/me/photos L"},
      {{"velmorin-cli", "L"}, "velmorin-cli --dest /home/me/photos L"},
      {{"velmorin-cli", "--overwrite", "L"}, "velmorin-cli --dest /home/me/photos L"},
      // After "--" a word is a link's text, never the option.
      {{"velmorin-cli", "-d", "x", "--", "-d", "y"}, "velmorin-cli -d /home/me/photos -- -d y"},
  };
  for (const auto& c : cases) EXPECT_EQ(resumeCommand(c.argv, dest), c.command) << c.command;
  EXPECT_EQ(resumeCommand({"velmorin-cli", "-d", "x", "L"}, "/my photos"),
            "velmorin-cli -d '/my photos' L");
}

// What a shell makes of the command is the run's own arguments again.
TEST(ResumeCommand, AShellSplitsItIntoTheOriginalArguments) {
  const std::vector<std::string> argv = {"printf",        "%s|",   "--skip-existing",
                                         "it's a 'test'", "$HOME", "tab\there",
                                         "新浪图片",      "",      "a\\b"};
  std::FILE* shell = ::popen(resumeCommand(argv).c_str(), "r");
  ASSERT_NE(shell, nullptr);
  std::string output;
  char buffer[512];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, shell)) > 0;)
    output.append(buffer, got);
  EXPECT_EQ(::pclose(shell), 0);
  EXPECT_EQ(output, "--skip-existing|it's a 'test'|$HOME|tab\there|新浪图片||a\\b|");
}

}  // namespace
}  // namespace velmorin
