#pragma once
// The options that choose what velmorin-cli prints and whether it saves: -q, -s, -g and
// --report, with the combinations that contradict each other refused as usage errors.
#include <string>

#include <CLI/CLI.hpp>

#include "cli/console_runtime.h"

namespace velmorin {

struct OutputOptions {
  bool quiet = false;
  bool simulate = false;
  bool getUrls = false;
  std::string reportFile{};  // "" for none, "-" for standard output
  // What the rows hold; anything but status is a dry run that saves nothing.
  RowForm rowForm() const {
    return getUrls ? RowForm::address : simulate ? RowForm::wouldSave : RowForm::status;
  }
};

// Adds the options to app; verbose (-v) is refused together with -q.
void addOutputOptions(CLI::App& app, OutputOptions* options, CLI::Option* verbose);

}  // namespace velmorin
