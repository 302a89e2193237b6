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
  // The run keeps what the record vouches for unless told to ask everything again.
  std::vector<std::string> words;
  for (size_t i = 0; i < argv.size(); ++i)
    if (argv[i] != "--overwrite" || i == 0 ||
        std::find(argv.begin(), argv.begin() + static_cast<long>(i), "--") !=
            argv.begin() + static_cast<long>(i))
      words.push_back(argv[i]);
  std::string command;
  for (const std::string& word : words) command += (command.empty() ? "" : " ") + shellWord(word);
  return command;
}

}  // namespace velmorin
