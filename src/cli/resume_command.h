#pragma once
// The command that resumes an interrupted run, for the farewell of Ctrl-C.
#include <string>
#include <vector>

namespace velmorin {

// arg as one word of a POSIX shell: unchanged when it holds only characters that need no
// quoting, else in single quotes.
std::string shellWord(const std::string& arg);

// The run's own command line (argv[0] first) without --overwrite (before a "--"), as shell
// words joined by spaces: the same command keeps what the run saved. With a destination
// (absolute), every -d/--dest/--destination value becomes it, or "--dest DEST" follows
// argv[0] when none was given, so that the command works from any folder.
std::string resumeCommand(const std::vector<std::string>& argv, const std::string& dest = "");

}  // namespace velmorin
