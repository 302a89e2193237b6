/*
 * Defines the velmorin-cli command line with CLI11. Helper functions each register one group of
 * options on the app and bind them to fields of Arguments. readArguments runs them in a fixed
 * order, parses argv and then settles clashing keep choices. Defaults may come from a
 * configuration file, but the walked links, -i and --logout come only from the command line. A
 * parse failure is printed with the usage line and becomes kUsageError, while --help and --version
 * end with status 0.
 */
#include "cli/arguments.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <CLI/CLI.hpp>

#include "album/album_walks.h"
#include "album/photo_folders.h"
#include "base/codepage.h"
#include "cli/help_layout.h"
#include "cli/terminal_text.h"
#include "platform/network_choice.h"
#include "platform/transfer_policy.h"
#include "settings/settings.h"

#ifndef VELMORIN_VERSION
// Used in the --version text when the build supplies no version.
#define VELMORIN_VERSION "unknown"
#endif

namespace velmorin {
namespace {

// Printed after every usage error and every parse failure.
constexpr const char* kUsageLine =
    "usage: velmorin-cli [OPTIONS] LINK... | -i FILE (velmorin-cli --help tells more)";

// The configuration file: $XDG_CONFIG_HOME/velmorin/config, else ~/.config/velmorin/config;
// "" when neither variable names an absolute folder.
std::string configFile() {
  // Only an absolute path counts. An empty or relative XDG_CONFIG_HOME falls through to HOME, and
  // the same test applies to HOME.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
    return std::string(config) + "/velmorin/config";
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return std::string(home) + "/.config/velmorin/config";
  return "";
}

// What --help says before the options.
constexpr const char* kDescription =
    "Downloads every photo of one album of the photo service into numbered .jpg\n"
    "files, or every picture of a profile's photo wall into files named by picture id,\n"
    "and prints one row per photo: number, address and status (下载成功 saved,\n"
    "下载失败 failed, 已存在 kept), tab-separated (a tab, CR, LF or other control byte\n"
    "in a cell as \\t, \\r, \\n or \\xHH, a backslash as \\\\).\n"
    "Exit status: 0 when every photo was saved or kept, 1 when a photo failed, the\n"
    "album yielded none or the destination cannot be used, 2 for a usage error, a photo\n"
    "folder another run is saving into, or a login that cannot be read; 130 after\n"
    "Ctrl-C. More in the manual page velmorin-cli(1).";

// Both given on the command line (a configuration file's value yields to the command line).
bool bothGiven(const std::vector<std::string>& argv, const std::string& one,
               const std::string& other) {
  bool seenOne = false, seenOther = false;
  // argv[0] is the program name, and the scan stops at "--" because what follows is positional.
  // Only exact spellings count, so an option written with "=value" is not seen.
  for (size_t i = 1; i < argv.size() && argv[i] != "--"; ++i) {
    seenOne = seenOne || argv[i] == one;
    seenOther = seenOther || argv[i] == other;
  }
  return seenOne && seenOther;
}

// The two option handles addProgramOptions needs, so --logout can exclude them and they can be
// kept out of the configuration file.
struct WalkInputs {
  CLI::Option* link;
  CLI::Option* input;
};

// LINK and -i (what is walked) and --previews (which rendition is saved).
WalkInputs addWalkInputs(CLI::App& app, Arguments& args) {
  // An empty type name keeps the help from showing a type after LINK.
  CLI::Option* linkOption = app.add_option("LINK", args.links,
                                           "the album link, e.g. " + toUtf8(albumBase()) +
                                               "1234567890/talbum/index, or a profile link, e.g. "
                                               "https://weibo.com/u/1234567890, whose photo "
                                               "wall is walked (several may be given)")
                                ->type_name("");
  // All three spellings fill the same albumList field.
  CLI::Option* inputOption =
      app.add_option("-i,--input,--input-file", args.albumList,
                     "also walk the album links of this file, one per line (blank lines and lines "
                     "starting with # are skipped; - reads standard input)")
          ->type_name("FILE");
  app.add_flag("--previews", args.previews,
               "download the previews (\"/mw690/\" renditions) instead of the originals");
  return {linkOption, inputOption};
}

// -d and --flat: where the photo folders are made.
void addFolderOptions(CLI::App& app, Arguments& args) {
  app.add_option("-d,--dest,--destination", args.dest,
                 "folder under which the picture folders are made (default: the current folder)")
      ->type_name("DIR");
  // Builds kPicturesFolderName, a slash and the walk folder's name, the path the --flat help shows
  // for each rendition.
  const auto folderName = [](std::string_view walkFolder) {
    return std::string(kPicturesFolderName).append("/").append(walkFolder);
  };
  app.add_flag("--flat", args.flat,
               "save into " + folderName(kOriginalsFolderName) + " and " +
                   folderName(kPreviewsFolderName) +
                   " as the desktop program does, without a folder per owner");
}

// --cookies and --cookies-from-browser: where the login comes from.
void addLoginOptions(CLI::App& app, Arguments& args) {
  CLI::Option* cookiesOption =
      app.add_option("--cookies", args.cookieFile,
                     "take the session cookies from this Netscape cookies.txt file, or a "
                     "browser extension's JSON cookie export, instead of the login stored by "
                     "the desktop program (which it never changes)")
          ->type_name("FILE");
  // Giving both login sources on one command line is refused by the parser itself.
  app.add_option("--cookies-from-browser", args.browser,
                 "take the session cookies from a browser profile: BROWSER[:PROFILE], "
                 "BROWSER is firefox, chromium or chrome, PROFILE a profile name or folder "
                 "(default: the browser's default profile)")
      ->type_name("BROWSER[:PROFILE]")
      ->excludes(cookiesOption);
}

// --skip-existing, --fast-skip and --overwrite: what becomes of the files a folder holds.
void addKeepOptions(CLI::App& app, Arguments& args) {
  // The three keep flags are not declared to exclude each other. settleKeepChoice sorts out a
  // clash after parsing, so a value from the configuration file can yield to the command line.
  app.add_flag("--skip-existing", args.skipExisting,
               "the default, kept for scripts: keep a photo whose file is still what the "
               "folder's download record says was saved for it (same image, size and "
               "SHA-256), moving it to its new number when the album changed order; in a "
               "folder without a record, a whole image file that is not a link");
  app.add_flag("--fast-skip", args.fastSkip,
               "keep as by default, but compare the file's size instead of its SHA-256");
  app.add_flag("--overwrite", args.overwrite,
               "download every photo again, whatever the folder holds (as the desktop "
               "program does)");
}

// --all-pages, --retries, --sleep and --sleep-request: which pages are asked, how often and
// how fast.
void addPacingOptions(CLI::App& app, Arguments& args) {
  app.add_flag("--all-pages", args.allPages,
               "previews: ask all " + std::to_string(kLastListingPage) +
                   " listing pages instead of stopping at the album's end");
  // The range check bounds N to 0..100. Its empty description keeps the range out of the help
  // text.
  app.add_option("--retries", args.retries,
                 "ask again up to N times for a page or image that failed for a passing reason "
                 "(connection refused or reset, time-out, a cut body, 408, 418, 429, 432, 500, "
                 "502, 503, 504), after 1 s, 2 s, 4 s ... (a 418 at least 4-6 s) or what "
                 "Retry-After asks; 0 for one try (default 3)")
      ->type_name("N")
      ->check(CLI::Range(0, 100).description(""));
  // Only whether parseSleep accepts the text matters here, and the parsed bounds are thrown away.
  // An empty string tells CLI11 that the value is accepted, and any other string is the error
  // message.
  const auto sleepCheck = [](const std::string& text) {
    double min = 0, max = 0;
    return parseSleep(text, &min, &max) ? std::string()
                                        : "not seconds or a range such as 1-2.5: " + text;
  };
  app.add_option("--sleep", args.sleep,
                 "wait S seconds before each photo's image is asked (fractions allowed), or "
                 "a time drawn anew each time from a range such as 1-2.5 (default 0)")
      ->type_name("S")
      ->check(sleepCheck);
  app.add_option("--sleep-request", args.sleepRequest,
                 "wait S seconds, or a time drawn from a range such as 1-2.5, before each "
                 "request of a page: listing, detail and large-image pages (default 0); for "
                 "a profile link, before each call of the web API (default: 1-2)")
      ->type_name("S")
      ->check(sleepCheck);
}

// --proxy and --limit-rate: the way the requests go.
void addNetworkOptions(CLI::App& app, Arguments& args) {
  app.add_option("--proxy", args.proxy,
                 "send every request through this proxy, e.g. http://127.0.0.1:3128 or "
                 "socks5h://127.0.0.1:1080 (\"\" for none); without it the http_proxy, "
                 "https_proxy, all_proxy and no_proxy variables are followed")
      ->type_name("URL");
  app.add_option("--limit-rate", args.limitRate,
                 "download at most RATE bytes per second per transfer, e.g. 500k or 2M "
                 "(k: 1024 bytes, M: 1024 k, G: 1024 M)")
      ->type_name("RATE")
      ->check([](const std::string& text) {
        // parseRate's result is only tested for success here. The parsed rate is not kept.
        return parseRate(text) ? std::string() : "not a rate such as 500k or 2M: " + text;
      });
}

// -v and the output options: what is printed, and whether anything is saved.
void addOutputAndVerbose(CLI::App& app, Arguments& args) {
  // The -v option's handle goes to addOutputOptions along with the output fields.
  CLI::Option* verbose = app.add_flag("-v,--verbose", args.verbose,
                                      "print each request and what it got on stderr");
  addOutputOptions(app, &args.output, verbose);
}

// --logout, --version and --config (the configuration file's defaults, which a link, -i or
// --logout never come from).
void addProgramOptions(CLI::App& app, Arguments& args, const WalkInputs& inputs) {
  // --logout empties the login and exits, so it cannot be combined with a link or a list to walk.
  CLI::Option* logoutOption = app.add_flag("--logout", args.logout,
                                           "empty the login stored by the desktop program "
                                           "($XDG_DATA_HOME/velmorin/cookies.txt) and exit")
                                  ->excludes(inputs.link)
                                  ->excludes(inputs.input);
  app.set_version_flag("--version", "velmorin-cli " VELMORIN_VERSION);
  // Defaults from the configuration file, one "name = value" a line with the options' long
  // names; what the command line gives wins.
  app.set_config("--config", configFile(),
                 "read default options from this file instead of "
                 "$XDG_CONFIG_HOME/velmorin/config (~/.config/velmorin/config): one a line as "
                 "NAME = VALUE with an option's long name, a flag as NAME = true, # starts "
                 "a comment")
      ->type_name("FILE");
  // An unknown name in the configuration file is an error, not skipped, and failureMessage then
  // names the file.
  app.allow_config_extras(CLI::config_extras_mode::error);
  // These three are made non-configurable, so a configuration file can never make a run walk links
  // or log out.
  for (CLI::Option* once : {inputs.link, inputs.input, logoutOption}) once->configurable(false);
}

// A parse error as printed: where (the configuration file, when it was there), what, and the
// usage line.
std::string failureMessage(const CLI::App* failed, const CLI::Error& e) {
  // The --config option, whose value names the file that was read.
  const CLI::Option* config = failed->get_config_ptr();
  // Only a ConfigError gets the file's name, giving "velmorin-cli: in the configuration file F: "
  // followed by what went wrong.
  const std::string where = e.get_name() == "ConfigError" && config != nullptr
                                ? "in the configuration file " + config->as<std::string>() + ": "
                                : "";
  return "velmorin-cli: " + where + e.what() + "\n" + kUsageLine + "\n";
}

// Refuses two keep choices given together on the command line; when one of them came from
// the configuration file, the command line's choice wins.
std::optional<int> settleKeepChoice(Arguments& args) {
  // The raw command line is checked, not the parsed flags, so a flag set from the configuration
  // file never counts as a clash.
  if (bothGiven(args.commandLine, "--skip-existing", "--fast-skip"))
    return usageError(
        "--skip-existing and --fast-skip exclude each other: --fast-skip keeps a "
        "file by its size alone, --skip-existing by its SHA-256");
  // Each keep flag is checked against --overwrite in turn, and the message names whichever one was
  // given.
  for (const char* keeping : {"--skip-existing", "--fast-skip"}) {
    if (bothGiven(args.commandLine, keeping, "--overwrite"))
      return usageError(std::string(keeping) +
                        " and --overwrite exclude each other: --overwrite downloads every "
                        "photo again, " +
                        keeping + " keeps what the download record vouches for");
  }
  // A conflict is still left only when one side came from the configuration file. bothGiven with
  // the same name twice just tests whether --overwrite was on the command line. For example,
  // "overwrite = true" in the file plus --fast-skip on the command line: --overwrite is absent, so
  // overwrite is cleared and fast-skip stays.
  if (args.overwrite && (args.skipExisting || args.fastSkip)) {
    if (bothGiven(args.commandLine, "--overwrite", "--overwrite"))
      args.skipExisting = args.fastSkip = false;
    else
      args.overwrite = false;
  }
  return std::nullopt;
}

}  // namespace

// A command line that cannot run: what is wrong, then how it is used.
int usageError(const std::string& message) {
  // The message goes through terminalText before printing, while the usage line is printed as it
  // is.
  std::fprintf(stderr, "velmorin-cli: %s\n%s\n", terminalText(message).c_str(), kUsageLine);
  return kUsageError;
}

std::optional<int> readArguments(int argc, char** argv, Arguments& args) {
  CLI::App app{kDescription, "velmorin-cli"};
  app.formatter(std::make_shared<HelpLayout>());
  // The raw command line is saved before parsing, for settleKeepChoice's checks.
  args.commandLine.assign(argv, argv + argc);
  const WalkInputs inputs = addWalkInputs(app, args);
  addFolderOptions(app, args);
  addLoginOptions(app, args);
  addKeepOptions(app, args);
  addPacingOptions(app, args);
  addNetworkOptions(app, args);
  addWallOptions(app, args.wall);
  addOutputAndVerbose(app, args);
  addProgramOptions(app, args, inputs);
  // Every parse failure is printed through failureMessage instead of CLI11's default text.
  app.failure_message(failureMessage);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, the version or the failure and returns 0 for --help and --version.
    // Returning 0 rather than nullopt tells the caller to stop with success without walking, and
    // any other code becomes kUsageError.
    const int code = app.exit(e);
    return code == 0 ? 0 : kUsageError;
  }
  // Records whether --sleep-request was given at all, since args.sleepRequest alone cannot tell a
  // given value from the default.
  args.wall.sleepRequestGiven = app.count("--sleep-request") > 0;
  // Run only after a successful parse, so the values from both the command line and the
  // configuration file are already in args.
  return settleKeepChoice(args);
}

}  // namespace velmorin
