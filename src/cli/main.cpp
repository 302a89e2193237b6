// velmorin-cli: downloads one album from the command line through the same walks and
// photo saving as the desktop program, printing one row per photo.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "album/album_link.h"
#include "album/album_walks.h"
#include "album/archive/owner_folder.h"
#include "album/photo_answer.h"
#include "album/photo_folders.h"
#include "base/codepage.h"
#include "cli/album_list.h"
#include "cli/album_runs.h"
#include "cli/help_layout.h"
#include "cli/interrupt.h"
#include "cli/output_options.h"
#include "cli/report_file.h"
#include "cli/resume_command.h"
#include "cli/terminal_text.h"
#include "cli/walk_trace.h"
#include "cli/wall_runs.h"
#include "cookies/import/login_source.h"
#include "cookies/shared_cookie_text.h"
#include "platform/cookie_store.h"
#include "platform/network_choice.h"
#include "platform/transfer_policy.h"
#include "settings/settings.h"

#ifndef VELMORIN_VERSION
#define VELMORIN_VERSION "unknown"
#endif

namespace velmorin {
namespace {

constexpr int kUsageError = 2;
constexpr int kFailed = 1;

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

constexpr const char* kUsageLine =
    "usage: velmorin-cli [OPTIONS] LINK... | -i FILE (velmorin-cli --help tells more)";

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "velmorin-cli: %s\n", terminalText(message).c_str());
  return code;
}

// A command line that cannot run: what is wrong, then how it is used.
int usageError(const std::string& message) {
  std::fprintf(stderr, "velmorin-cli: %s\n%s\n", terminalText(message).c_str(), kUsageLine);
  return kUsageError;
}

// The configuration file: $XDG_CONFIG_HOME/velmorin/config, else ~/.config/velmorin/config;
// "" when neither variable names an absolute folder.
std::string configFile() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
    return std::string(config) + "/velmorin/config";
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return std::string(home) + "/.config/velmorin/config";
  return "";
}

// Both given on the command line (a configuration file's value yields to the command line).
bool bothGiven(const std::vector<std::string>& argv, const std::string& one,
               const std::string& other) {
  bool seenOne = false, seenOther = false;
  for (size_t i = 1; i < argv.size() && argv[i] != "--"; ++i) {
    seenOne = seenOne || argv[i] == one;
    seenOther = seenOther || argv[i] == other;
  }
  return seenOne && seenOther;
}

// The folder the picture folders go under, absolute, made when missing (unless a dry run
// only names it). Any name works: the path is handed on as it is, a "\" in it being part
// of a name.
bool prepareDestination(const std::string& dest, bool make, std::filesystem::path* folder,
                        std::string* error) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(dest, ec);
  if (!ec && make) std::filesystem::create_directories(path, ec);
  if (ec || (make && !std::filesystem::is_directory(path))) {
    *error = "cannot use the destination folder " + dest + (ec ? ": " + ec.message() : "");
    return false;
  }
  *folder = path.lexically_normal();
  if (!folder->has_filename() && folder->has_relative_path()) *folder = folder->parent_path();
  return true;
}

// Why link cannot be walked, or "" when it can.
std::string linkProblem(const std::string& link) {
  if (isProfileLink(link)) return profileLinkProblem(link);
  const Text base = albumBase();
  const Text text = fromUtf8(link);
  if (!linkNamesAlbum(text, base))
    return "the link must contain " + toUtf8(base) +
           " followed by the user id and \"talbum\", e.g. " + toUtf8(base) +
           "1234567890/talbum/index";
  if (ownerOf(text).empty())
    return "the user id in " + link +
           " is not one: it must be ASCII letters, digits, \"_\" and \"-\" alone";
  return "";
}

// Why --flat cannot take links, or "": in the shared folders the photos of two owners would
// take the same numbers and overwrite each other.
std::string flatClash(const std::vector<std::string>& links) {
  std::vector<std::string> owners;
  for (const std::string& link : links) {
    if (isProfileLink(link)) continue;  // its owner is known only once the service named it
    std::string owner = toUtf8(userIdFromLink(fromUtf8(link), albumBase()));
    if (!owner.empty() && owner.back() == '/') owner.pop_back();
    if (!owner.empty() && std::find(owners.begin(), owners.end(), owner) == owners.end())
      owners.push_back(owner);
  }
  if (owners.size() < 2) return "";
  std::string names;
  for (const std::string& owner : owners) names += (names.empty() ? "" : ", ") + owner;
  return "--flat saves every owner's photos into one folder, where they would overwrite each "
         "other; these links name " +
         std::to_string(owners.size()) + " owners (" + names +
         "): walk them without --flat, or one owner per run";
}

// The session cookies of the walks from the chosen login source, said when there is none.
// 0, or the exit status of a failure already reported.
int takeLogin(const Arguments& args, Text* login) {
  const LoginSource source{.cookieFile = args.cookieFile, .browser = args.browser};
  std::string error;
  if (!readLogin(source, login, &error)) return fail(kUsageError, error);
  sessionCookie().replace(*login);
  if (login->empty()) {
    if (!args.output.quiet)
      std::fprintf(stderr, "velmorin-cli: %s\n", terminalText(noLoginNotice(source)).c_str());
    // What the answers set without a login is no login: it stays out of the stored one.
    CookieStore::instance().detachFromFile();
  }
  return 0;
}

int logout() {
  std::string error;
  if (!CookieStore::instance().clear(&error))
    return fail(CookieStore::instance().fileProblem().empty() ? kFailed : kUsageError,
                "cannot log out: " + error);
  std::fprintf(stderr, "velmorin-cli: logged out; the stored login in %s is empty\n",
               terminalText(CookieStore::filePath()).c_str());
  return 0;
}

// The links of the arguments and of the -i list, every one checked before the first walk:
// 0, or the exit status of the problems already reported (each bad list line with its
// number).
int takeLinks(const Arguments& args, std::vector<std::string>* links) {
  std::string error;
  std::vector<ListedLink> listed;
  if (!args.albumList.empty() && !readAlbumList(args.albumList, &listed, &error))
    return fail(kUsageError, error);
  const std::string list = args.albumList == "-" ? "standard input" : args.albumList;
  std::vector<std::string> problems;
  for (const std::string& link : args.links) {
    if (const std::string problem = linkProblem(link); !problem.empty())
      problems.push_back(problem);
    links->push_back(link);
  }
  for (const ListedLink& entry : listed) {
    const std::string problem = entry.tooLong
                                    ? "longer than " + std::to_string(kAlbumListLineCap) + " bytes"
                                    : linkProblem(entry.link);
    if (!problem.empty())
      problems.push_back(list + " line " + std::to_string(entry.line) + ": " + problem);
    links->push_back(entry.link);
  }
  if (links->empty()) return usageError("no album link: give a LINK or -i FILE");
  if (!problems.empty()) {
    for (const std::string& problem : problems) fail(kUsageError, problem);
    if (links->size() > 1)
      fail(kUsageError, std::to_string(problems.size()) + " of " + std::to_string(links->size()) +
                            " links cannot be walked; none was");
    return kUsageError;
  }
  if (args.flat) {
    if (const std::string clash = flatClash(*links); !clash.empty()) return usageError(clash);
  }
  return 0;
}

// One album; a file-system error that escapes its walk fails that album only.
int walkOne(AlbumRuns& albums, const Arguments& args, const std::string& link) {
  try {
    if (isProfileLink(link)) return walkProfile(albums, args.wall, link);
    return albums.walk(fromUtf8(link));
  } catch (const std::filesystem::filesystem_error& e) {
    return fail(kFailed, "the album " + link + " failed: " + e.code().message() + " (" +
                             e.path1().string() + ")");
  }
}

int run(const Arguments& args) {
  if (args.logout) return logout();
  if (const std::vector<Text> suffixes = publicSuffixImageDomains(); !suffixes.empty())
    return fail(kUsageError, "VELMORIN_IMAGE_DOMAINS names " + toUtf8(suffixes.front()) +
                                 ", a public suffix: the login would go to every site under "
                                 "it; name the service's own image domains (e.g. sinaimg.cn)");
  std::string error;
  std::vector<std::string> links;
  if (const int refused = takeLinks(args, &links); refused != 0) return refused;

  std::filesystem::path folder;
  const bool dryRun = args.output.rowForm() != RowForm::status;
  if (!prepareDestination(args.dest, !dryRun, &folder, &error)) return fail(kFailed, error);

  Text login;
  if (const int failed = takeLogin(args, &login); failed != 0) return failed;
  WalkTrace trace(args.verbose, args.output.quiet);
  double sleepMin = 0, sleepMax = 0;
  parseSleep(args.sleep, &sleepMin, &sleepMax);  // both checked when the options were read
  TransferPolicy policy = trace.policy(args.retries, sleepMin, sleepMax);
  parseSleep(args.sleepRequest, &policy.requestSleepMin, &policy.requestSleepMax);
  // An image cut short is asked again like a connection reset.
  policy.photoTrouble = [](const TransferResult& r) { return cutShortCause(r, r.body); };
  setTransferPolicy(policy);
  setNetworkChoice({.proxy = args.proxy,
                    .maxBytesPerSecond = args.limitRate.empty() ? 0 : *parseRate(args.limitRate)});

  ReportFile report;
  const bool reporting = !args.output.reportFile.empty();
  if (reporting && !report.open(args.output.reportFile, &error)) return fail(kUsageError, error);
  AlbumRuns albums({.previews = args.previews,
                    .flat = args.flat,
                    .overwrite = args.overwrite,
                    .sizeOnly = args.fastSkip,
                    .allPages = args.allPages,
                    .report = reporting ? &report : nullptr,
                    .trace = &trace,
                    .haveLogin = !login.empty(),
                    .quiet = args.output.quiet,
                    .rowForm = args.output.rowForm()},
                   folder);

  // Resuming works from any folder: the destination goes into the command as absolute.
  const std::string resume = resumeCommand(args.commandLine, folder.string());
  setTerminationFarewell([&albums, resume] {
    const std::string summary = albums.interruptedSummary();
    return (summary.empty() ? "" : summary + "\n") +
           "velmorin-cli: to resume: " + terminalText(resume) + "\n";
  });

  int worst = 0;
  for (size_t i = 0; i < links.size(); ++i) {
    if (links.size() > 1 && !args.output.quiet)
      std::fprintf(stderr, "velmorin-cli: album %zu of %zu: %s\n", i + 1, links.size(),
                   terminalText(links[i]).c_str());
    worst = std::max(worst, walkOne(albums, args, links[i]));
  }
  // The same command asks again what failed and keeps what was saved.
  if (worst == kFailed && !dryRun && !args.output.quiet)
    std::fprintf(stderr, "velmorin-cli: to resume: %s\n", terminalText(resume).c_str());
  if ((links.size() > 1 || !args.albumList.empty()) && !args.output.quiet)
    std::fprintf(stderr, "velmorin-cli: %s\n", albums.grandTotal().c_str());
  // What the answers set during the walks, and the store has not written yet.
  CookieStore::instance().flush();
  return worst;
}

}  // namespace
}  // namespace velmorin

// Option errors are caught inside; what is left (allocation failure) should end the program.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  using namespace velmorin;
  watchForTermination();

  CLI::App app{
      "Downloads every photo of one album of the photo service into numbered .jpg\n"
      "files and prints one row per photo: number, address and status (下载成功 saved,\n"
      "下载失败 failed, 已存在 kept), tab-separated (a tab, CR, LF or other control byte\n"
      "in a cell as \\t, \\r, \\n or \\xHH, a backslash as \\\\).\n"
      "Exit status: 0 when every photo was saved or kept, 1 when a photo failed, the\n"
      "album yielded none or the destination cannot be used, 2 for a usage error, a photo\n"
      "folder another run is saving into, or a login that cannot be read; 130 after\n"
      "Ctrl-C. More in the manual page velmorin-cli(1).",
      "velmorin-cli"};
  app.formatter(std::make_shared<HelpLayout>());
  Arguments args;
  args.commandLine.assign(argv, argv + argc);
  CLI::Option* linkOption = app.add_option("LINK", args.links,
                                           "the album link, e.g. " + toUtf8(albumBase()) +
                                               "1234567890/talbum/index, or a profile link, e.g. "
                                               "https://weibo.com/u/1234567890, whose photo "
                                               "wall is walked (several may be given)")
                                ->type_name("");
  CLI::Option* inputOption =
      app.add_option("-i,--input,--input-file", args.albumList,
                     "also walk the album links of this file, one per line (blank lines and lines "
                     "starting with # are skipped; - reads standard input)")
          ->type_name("FILE");
  app.add_flag("--previews", args.previews,
               "download the previews (\"/mw690/\" renditions) instead of the originals");
  app.add_option("-d,--dest,--destination", args.dest,
                 "folder under which the picture folders are made (default: the current folder)")
      ->type_name("DIR");
  const auto folderName = [](std::string_view walkFolder) {
    return std::string(kPicturesFolderName).append("/").append(walkFolder);
  };
  app.add_flag("--flat", args.flat,
               "save into " + folderName(kOriginalsFolderName) + " and " +
                   folderName(kPreviewsFolderName) +
                   " as the desktop program does, without a folder per owner");
  CLI::Option* cookiesOption =
      app.add_option("--cookies", args.cookieFile,
                     "take the session cookies from this Netscape cookies.txt file, or a "
                     "browser extension's JSON cookie export, instead of the login stored by "
                     "the desktop program (which it never changes)")
          ->type_name("FILE");
  app.add_option("--cookies-from-browser", args.browser,
                 "take the session cookies from a browser profile: BROWSER[:PROFILE], "
                 "BROWSER is firefox, chromium or chrome, PROFILE a profile name or folder "
                 "(default: the browser's default profile)")
      ->type_name("BROWSER[:PROFILE]")
      ->excludes(cookiesOption);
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
  app.add_flag("--all-pages", args.allPages,
               "previews: ask all " + std::to_string(kLastListingPage) +
                   " listing pages instead of stopping at the album's end");
  app.add_option("--retries", args.retries,
                 "ask again up to N times for a page or image that failed for a passing reason "
                 "(connection refused or reset, time-out, a cut body, 408, 418, 429, 432, 500, "
                 "502, 503, 504), after 1 s, 2 s, 4 s ... or what Retry-After asks; 0 for one "
                 "try (default 3)")
      ->type_name("N")
      ->check(CLI::Range(0, 100).description(""));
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
        return parseRate(text) ? std::string() : "not a rate such as 500k or 2M: " + text;
      });
  addWallOptions(app, args.wall);
  CLI::Option* verbose = app.add_flag("-v,--verbose", args.verbose,
                                      "print each request and what it got on stderr");
  addOutputOptions(app, &args.output, verbose);
  CLI::Option* logoutOption = app.add_flag("--logout", args.logout,
                                           "empty the login stored by the desktop program "
                                           "($XDG_DATA_HOME/velmorin/cookies.txt) and exit")
                                  ->excludes(linkOption)
                                  ->excludes(inputOption);
  app.set_version_flag("--version", "velmorin-cli " VELMORIN_VERSION);
  // Defaults from the configuration file, one "name = value" a line with the options' long
  // names; what the command line gives wins.
  app.set_config("--config", configFile(),
                 "read default options from this file instead of "
                 "$XDG_CONFIG_HOME/velmorin/config (~/.config/velmorin/config): one a line as "
                 "NAME = VALUE with an option's long name, a flag as NAME = true, # starts "
                 "a comment")
      ->type_name("FILE");
  app.allow_config_extras(CLI::config_extras_mode::error);
  for (CLI::Option* once : {linkOption, inputOption, logoutOption}) once->configurable(false);
  app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
    const CLI::Option* config = failed->get_config_ptr();
    const std::string where = e.get_name() == "ConfigError" && config != nullptr
                                  ? "in the configuration file " + config->as<std::string>() + ": "
                                  : "";
    return "velmorin-cli: " + where + e.what() + "\n" + kUsageLine + "\n";
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kUsageError;
  }
  args.wall.sleepRequestGiven = app.count("--sleep-request") > 0;
  if (bothGiven(args.commandLine, "--skip-existing", "--fast-skip"))
    return usageError(
        "--skip-existing and --fast-skip exclude each other: --fast-skip keeps a "
        "file by its size alone, --skip-existing by its SHA-256");
  for (const char* keeping : {"--skip-existing", "--fast-skip"}) {
    if (bothGiven(args.commandLine, keeping, "--overwrite"))
      return usageError(std::string(keeping) +
                        " and --overwrite exclude each other: --overwrite downloads every "
                        "photo again, " +
                        keeping + " keeps what the download record vouches for");
  }
  // One of them came from the configuration file: the command line's choice wins.
  if (args.overwrite && (args.skipExisting || args.fastSkip)) {
    if (bothGiven(args.commandLine, "--overwrite", "--overwrite"))
      args.skipExisting = args.fastSkip = false;
    else
      args.overwrite = false;
  }
  return run(args);
}
