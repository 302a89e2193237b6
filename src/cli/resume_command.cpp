#include "cli/resume_command.h"

#include <algorithm>

namespace velmorin {

std::string shellWord(const std::string& arg) {
  const bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("-_./:=@%+,").find(static_cast<char>(c)) != std::string_view::npos ||
           c >= 0x80;
  });
  if (plain) return arg;
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string resumeCommand(const std::vector<std::string>& argv) {
  std::vector<std::string> words = argv;
  const bool resumes = std::any_of(words.begin(), words.end(), [](const std::string& w) {
    return w == "--skip-existing" || w == "--fast-skip";
  });
  if (!resumes && !words.empty()) words.insert(words.begin() + 1, "--skip-existing");
  std::string command;
  for (const std::string& word : words) command += (command.empty() ? "" : " ") + shellWord(word);
  return command;
}

}  // namespace velmorin
