#pragma once
// velmorin-cli's command line: its options, their help, the configuration file's defaults and
// the combinations refused before anything runs.
#include <optional>
#include <string>
#include <vector>

#include "cli/output_options.h"
#include "cli/wall_runs.h"

namespace velmorin {

inline constexpr int kUsageError = 2;

struct Arguments {
  std::vector<std::string> links;
  std::string albumList;
  bool previews = false;
  std::string dest = ".";
  std::string cookieFile;
  std::string browser;
  bool skipExisting = false;  // the default; kept for the scripts that give it
  bool fastSkip = false;
  bool overwrite = false;
  bool flat = false;
  bool allPages = false;
  OutputOptions output;
  int retries = 3;
  std::string sleep = "0";
  std::string sleepRequest = "0";
  bool verbose = false;
  std::optional<std::string> proxy;  // nullopt: the *_proxy environment variables
  std::string limitRate;
  std::vector<std::string> commandLine;  // for the command that resumes
  bool logout = false;
  WallFlags wall;  // profile links
};

// Reads the command line (and the configuration file's defaults) into args. nullopt when the
// run goes on; else the exit status, the help, version or usage error already printed.
std::optional<int> readArguments(int argc, char** argv, Arguments& args);

// Prints "velmorin-cli: message" and the usage line on stderr; returns kUsageError.
int usageError(const std::string& message);

}  // namespace velmorin
