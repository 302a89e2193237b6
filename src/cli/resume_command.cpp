/*
 * Rebuilds the run's command line as shell words. resumeCommand walks argv once, copying argv[0]
 * and every word after "--" unchanged, dropping --overwrite and replacing destination values with
 * dest; shellWord then quotes each word for a POSIX shell.
 */
#include "cli/resume_command.h"

#include <algorithm>

namespace velmorin {
namespace {

// "--dest=", "--destination=" or "-d" when arg gives the destination in the same word.
std::string joinedDestPrefix(const std::string& arg) {
  for (const char* prefix : {"--dest=", "--destination="})
    if (arg.rfind(prefix, 0) == 0) return prefix;
  if (arg.size() > 2 && arg.rfind("-d", 0) == 0) return "-d";
  return "";
}

}  // namespace

std::string shellWord(const std::string& arg) {
  // Bytes from 0x80 up count as plain, so UTF-8 folder names stay unquoted; an empty arg is never
  // plain and becomes ''.
  const bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("-_./:=@%+,").find(static_cast<char>(c)) != std::string_view::npos ||
           c >= 0x80;
  });
  if (plain) return arg;
  std::string quoted = "'";
  // A single quote cannot appear inside single quotes, so it closes the quote, adds an escaped
  // quote and reopens: it's becomes 'it'\''s'.
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string resumeCommand(const std::vector<std::string>& argv, const std::string& dest) {
  // The run keeps what the record vouches for unless told to ask everything again.
  std::vector<std::string> words;
  bool options = true;  // before a "--"
  bool destGiven = false;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (i == 0 || !options) {
      words.push_back(arg);
      continue;
    }
    // The "--" itself is still copied by the push_back below; only the words after it are taken as
    // they stand.
    if (arg == "--") options = false;
    if (options && arg == "--overwrite") continue;
    if (options && !dest.empty()) {
      // The separate value word is skipped with ++i; a trailing -d with no value falls through and
      // is copied as it is.
      if ((arg == "-d" || arg == "--dest" || arg == "--destination") && i + 1 < argv.size()) {
        words.insert(words.end(), {arg, dest});
        destGiven = true;
        ++i;
        continue;
      }
      if (const std::string prefix = joinedDestPrefix(arg); !prefix.empty()) {
        words.push_back(prefix + dest);
        destGiven = true;
        continue;
      }
    }
    words.push_back(arg);
  }
  if (!dest.empty() && !destGiven && !words.empty())
    words.insert(words.begin() + 1, {"--dest", dest});
  std::string command;
  for (const std::string& word : words) command += (command.empty() ? "" : " ") + shellWord(word);
  return command;
}

}  // namespace velmorin
