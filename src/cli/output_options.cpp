/*
 * Registers the four output options with CLI11, binding each to a field of options, and declares
 * which pairs CLI11 must refuse as usage errors.
 */
#include "cli/output_options.h"

namespace velmorin {

void addOutputOptions(CLI::App& app, OutputOptions* options, CLI::Option* verbose) {
  CLI::Option* report =
      app.add_option("--report", options->reportFile,
                     "write one JSON object per photo as each photo ends (owner, mode, number, "
                     "image name, address, file, outcome, cause, size, sha256), and one for an "
                     "album that yielded no photo; - writes them to standard output in place "
                     "of the rows")
          ->type_name("FILE");
  CLI::Option* quiet = app.add_flag(
      "-q,--quiet", options->quiet,
      "print nothing but errors: no rows, progress, summaries or notices");
  CLI::Option* simulate = app.add_flag(
      "-s,--simulate", options->simulate,
      "walk the album without saving: its pages are asked, its images are not, "
      "and each row says the file a photo would be saved as; no folder or "
      "record is made");
  CLI::Option* getUrls = app.add_flag("-g,--get-urls", options->getUrls,
                                      "print the address of each photo's image, one a line, "
                                      "without saving anything (the pages are asked, the "
                                      "images are not)");
  // CLI11's excludes works both ways, so -q with -v is refused in either order.
  quiet->excludes(verbose);
  // A dry run saves nothing to report, and its rows are all it says.
  for (CLI::Option* dryRun : {simulate, getUrls}) {
    dryRun->excludes(quiet);
    dryRun->excludes(report);
  }
  // Each dry run prints its own kind of row, so giving both is refused rather than letting one
  // win.
  simulate->excludes(getUrls);
}

}  // namespace velmorin
