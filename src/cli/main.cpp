// velmorin-cli: downloads one album from the command line through the same walks and
// photo saving as the desktop program, printing one row per photo.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "album/album_walks.h"
#include "album/save_photo.h"
#include "album/settings.h"
#include "cli/album_list.h"
#include "cli/album_runs.h"
#include "cli/cookie_file.h"
#include "cli/interrupt.h"
#include "cli/owner_folder.h"
#include "cli/report_file.h"
#include "cli/resume_command.h"
#include "cookies/shared_cookie_text.h"
#include "cookies/stored_cookies.h"
#include "platform/codepage.h"
#include "platform/window_runtime.h"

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
  bool skipExisting = false;
  bool fastSkip = false;
  bool flat = false;
  bool allPages = false;
  std::string reportFile;
  std::vector<std::string> commandLine;  // for the command that resumes
};

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "velmorin-cli: %s\n", message.c_str());
  return code;
}

// The folder the picture folders go under, absolute, made when missing.
bool prepareDestination(const std::string& dest, std::string* folder, std::string* error) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(dest, ec);
  if (!ec) std::filesystem::create_directories(path, ec);
  if (ec || !std::filesystem::is_directory(path)) {
    *error = "cannot use the destination folder " + dest + (ec ? ": " + ec.message() : "");
    return false;
  }
  *folder = path.lexically_normal().string();
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  // Paths travel through the walks as code page 936 text.
  if (toUtf8(fromUtf8(*folder)) != *folder) {
    *error = "the destination path " + *folder + " has characters outside code page 936";
    return false;
  }
  return true;
}

// Why link cannot be walked, or "" when it can.
std::string linkProblem(const std::string& link, bool flat) {
  const Text base = albumBase();
  const Text text = fromUtf8(link);
  const auto at = text.find(base);
  if (at == Text::npos || text.find("talbum", at + base.size()) == Text::npos)
    return "the link must contain " + toUtf8(base) +
           " followed by the user id and \"talbum\", e.g. " + toUtf8(base) +
           "1234567890/talbum/index";
  if (!flat && ownerOf(text).empty())
    return "the link " + link + " names no owner (no letter or digit in its user id)";
  return "";
}

int run(const Arguments& args) {
  std::string error;
  std::vector<std::string> links = args.links;
  if (!args.albumList.empty() && !readAlbumList(args.albumList, &links, &error))
    return fail(kUsageError, error);
  if (links.empty()) return fail(kUsageError, "no album link: give a LINK or -i FILE");
  // A single link that names no album is a usage error before any request; in a list it
  // only fails its own line.
  if (links.size() == 1 && !linkProblem(links[0], args.flat).empty())
    return fail(kUsageError, linkProblem(links[0], args.flat));

  std::string folder;
  if (!prepareDestination(args.dest, &folder, &error)) return fail(kFailed, error);

  if (args.cookieFile.empty()) {
    // The login made in the desktop program lives in the per-user cookie store.
    sessionCookie().replace(readStoredCookies(cookieDomain()));
  } else {
    Text pairs;
    if (!cookiesFromFile(args.cookieFile, albumBase(), &pairs, &error))
      return fail(kUsageError, error);
    sessionCookie().replace(pairs);
  }

  ReportFile report;
  if (!args.reportFile.empty() && !report.open(args.reportFile, &error))
    return fail(kUsageError, error);
  AlbumRuns albums({.previews = args.previews,
                    .flat = args.flat,
                    .skipExisting = args.skipExisting,
                    .sizeOnly = args.fastSkip,
                    .allPages = args.allPages,
                    .report = args.reportFile.empty() ? nullptr : &report},
                   folder);

  std::vector<std::string> folders;
  for (const std::string& link : links)
    if (linkProblem(link, args.flat).empty()) folders.push_back(albums.photoFolder(fromUtf8(link)));
  watchForTermination(folders, [&albums, &args] {
    const std::string summary = albums.interruptedSummary();
    return (summary.empty() ? "" : summary + "\n") +
           "velmorin-cli: to resume: " + resumeCommand(args.commandLine) + "\n";
  });

  int worst = 0;
  for (size_t i = 0; i < links.size(); ++i) {
    if (links.size() > 1)
      std::fprintf(stderr, "velmorin-cli: album %zu of %zu: %s\n", i + 1, links.size(),
                   links[i].c_str());
    const std::string problem = linkProblem(links[i], args.flat);
    const int status =
        problem.empty() ? albums.walk(fromUtf8(links[i])) : fail(kUsageError, problem);
    worst = std::max(worst, status);
  }
  return worst;
}

}  // namespace
}  // namespace velmorin

int main(int argc, char** argv) {
  using namespace velmorin;
  blockTerminationSignals();

  CLI::App app{"Downloads every photo of one album of the photo service into numbered .jpg\n"
               "files and prints one row per photo: number, address and status, tab-separated.\n"
               "Exit status: 0 when every photo was saved or kept, 1 when a photo failed or the\n"
               "album yielded none, 2 for a usage error.",
               "velmorin-cli"};
  Arguments args;
  args.commandLine.assign(argv, argv + argc);
  app.add_option("LINK", args.links, "the album link, e.g. " + toUtf8(albumBase()) +
                                         "1234567890/talbum/index (several may be given)");
  app.add_option("-i,--input", args.albumList,
                 "also walk the album links of this file, one per line (blank lines and lines "
                 "starting with # are skipped; - reads standard input)");
  app.add_flag("--previews", args.previews,
               "download the previews (\"/mw690/\" renditions) instead of the originals");
  app.add_option("-d,--dest", args.dest,
                 "folder under which the picture folders are made (default: the current folder)");
  // "新浪图片/原图" from the walks' own folder text.
  const auto folderName = [](const Text& walkFolder) {
    std::string name = nativePath(walkFolder);
    return name.substr(1, name.size() - 2);
  };
  app.add_flag("--flat", args.flat,
               "save into " + folderName(originalsFolder()) + " and " +
                   folderName(previewsFolder()) +
                   " as the desktop program does, without a folder per owner");
  app.add_option("--cookies", args.cookieFile,
                 "take the session cookies from this Netscape cookies.txt file instead of the "
                 "login stored by the desktop program");
  app.add_flag("--skip-existing", args.skipExisting,
               "keep a photo whose file is still what the folder's download record says was "
               "saved for its number: same image, size and SHA-256 (resume an album)");
  app.add_flag("--fast-skip", args.fastSkip,
               "like --skip-existing, but compare the file's size instead of its SHA-256");
  app.add_flag("--all-pages", args.allPages,
               "previews: ask all " + std::to_string(kLastListingPage) +
                   " listing pages instead of stopping at the album's end");
  app.add_option("--report", args.reportFile,
                 "write one JSON object per photo to this file as each photo ends (owner, "
                 "number, image name, address, outcome, cause, size, sha256)");
  app.set_version_flag("--version", "velmorin-cli " VELMORIN_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kUsageError;
  }
  return run(args);
}
