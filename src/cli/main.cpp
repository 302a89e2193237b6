// velmorin-cli: downloads albums and photo walls from the command line through the same walks
// and photo saving as the desktop program, printing one row per photo.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "album/album_link.h"
#include "album/archive/owner_folder.h"
#include "album/photo_answer.h"
#include "base/codepage.h"
#include "cli/album_list.h"
#include "cli/album_runs.h"
#include "cli/arguments.h"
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

namespace velmorin {
namespace {

constexpr int kFailed = 1;

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "velmorin-cli: %s\n", terminalText(message).c_str());
  return code;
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
      problems.push_back(std::string(list)
                             .append(" line ")
                             .append(std::to_string(entry.line))
                             .append(": ")
                             .append(problem));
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
  policy.photoTrouble = [](const TransferResult& r) { return cutShortCause(r); };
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
  Arguments args;
  if (const std::optional<int> done = readArguments(argc, argv, args)) return *done;
  return run(args);
}
