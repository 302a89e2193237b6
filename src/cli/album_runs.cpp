/*
 * Walks the albums of a command-line run one after another. For each walk it makes and locks the
 * photo folder and opens its download record. It then installs a ConsoleRuntime as the process's
 * walk host while the walk body runs. Afterwards it prints the summary, adds the tally to the
 * run's totals and turns the outcome into an exit status. When a walk saved nothing into a record
 * it created itself, that record and the folders the walk made are removed again. A mutex guards
 * the pointer to the running runtime, so a Ctrl-C handler can read its last tally through
 * interruptedSummary.
 */
#include "cli/album_runs.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "album/album_walks.h"
#include "album/archive/download_record.h"
#include "album/archive/folder_lock.h"
#include "album/archive/photo_moves.h"
#include "album/walk_host.h"
#include "album/walk_session_cookie.h"
#include "base/codepage.h"
#include "cli/report_file.h"
#include "cli/terminal_text.h"
#include "cli/walk_trace.h"

namespace velmorin {
namespace {

// Exit status 1: a photo failed, the album yielded none, the walk stopped early, or the folder or
// record could not be set up.
constexpr int kFailed = 1;
constexpr int kInUse = 2;  // as a usage error: nothing of this album was touched

}  // namespace

std::string summaryLine(const ConsoleRuntime::Tally& tally, const std::string& folder,
                        bool dryRun) {
  // A dry run saves and keeps nothing, so only the total and the failures are shown.
  if (dryRun)
    return std::to_string(tally.total()) + " photos found, " + std::to_string(tally.failed) +
           " failed; nothing was saved (" + folder + " would hold them)";
  return std::to_string(tally.total()) + " photos: " + std::to_string(tally.saved) + " saved, " +
         std::to_string(tally.kept) + " kept, " + std::to_string(tally.failed) +
         " failed; files in " + folder;
}

AlbumRuns::AlbumRuns(WalkOptions options, std::filesystem::path destination)
    : options_(options), destination_(std::move(destination)) {}

AlbumFolders AlbumRuns::foldersOf(const Text& link) const {
  return albumFolders(destination_, link,
                      options_.flat ? FolderLayout::flat : FolderLayout::perOwner);
}

int AlbumRuns::walk(const Text& link) {
  // The body always returns 0. Photo failures are counted in the runtime's tally, and walkWithin
  // turns them into a status.
  return walkInto(foldersOf(link), link, [this] {
    if (options_.previews) {
      downloadPreviews();
    } else {
      downloadOriginals();
    }
    return 0;
  });
}

int AlbumRuns::walkInto(const AlbumFolders& folders, const Text& link,
                        const std::function<int()>& walkBody) {
  bool yieldedNothing = false;
  const int status = walkWithin(folders, link, walkBody, &yieldedNothing);
  if (yieldedNothing) {
    // Nothing was saved: the folders this walk made go again, with the record it began.
    const std::filesystem::path& photoFolder = folders.of(options_.previews ? WalkKind::previews
                                                                            : WalkKind::originals);
    // Errors are ignored: a file that is already gone is simply not there to remove.
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      std::filesystem::remove(photoFolder / (std::string(DownloadRecord::fileName()) + suffix),
                              ignored);
    // made_ lists the nearest folder first, so each folder is removed before its parent.
    // std::filesystem::remove does not remove a folder that is not empty, so one that holds other
    // files stays.
    for (const std::filesystem::path& folder : made_) std::filesystem::remove(folder, ignored);
  }
  // Cleared after every walk, so a later walk's cleanup never touches folders made by this one.
  made_.clear();
  return status;
}

int AlbumRuns::walkWithin(const AlbumFolders& folders, const Text& link,
                          const std::function<int()>& walkBody, bool* yieldedNothing) {
  const WalkKind kind = options_.previews ? WalkKind::previews : WalkKind::originals;
  const std::string photos = folders.of(kind).string();
  // Any row form other than status is a dry run. No folder is made, locked or given a record, so
  // record stays null.
  const bool dryRun = options_.rowForm != RowForm::status;
  // One run per photo folder: the lock goes with this walk, or with the process.
  PhotoFolderLock folderLock;
  std::shared_ptr<DownloadRecord> record;
  if (!dryRun) {
    if (const int refused = prepareFolder(folders, kind, &made_, &folderLock, &record);
        refused != 0)
      return refused;
  }

  // Rows are left out under -q, and also when the report itself goes to standard output, so the
  // two never mix. Progress goes to stderr only when stderr is a terminal.
  ConsoleRuntime runtime(
      {.link = link,
       .originals = !options_.previews,
       .folders = folders,
       .skipExisting = !options_.overwrite,
       .sizeOnly = options_.sizeOnly,
       .allPages = options_.allPages,
       .haveLogin = options_.haveLogin,
       .record = record,
       .report = options_.report,
       .rowForm = options_.rowForm,
       .rows = options_.quiet || (options_.report != nullptr && options_.report->onStandardOutput())
                   ? nullptr
                   : stdout,
       .progress = !options_.quiet && ::isatty(STDERR_FILENO) ? stderr : nullptr,
       .quiet = options_.quiet});
  {
    // current_, its folder and the walk host are set together under the mutex, so
    // interruptedSummary sees either no walk or a runtime that is still alive.
    std::lock_guard lock(mutex_);
    current_ = &runtime;
    currentFolder_ = photos;
    setWalkHost(&runtime);
  }
  if (options_.trace != nullptr) options_.trace->startWalk(&runtime);
  // Said once in a run: the walk goes on with the login as it is.
  setSessionCookieBoundHook([this, &runtime](std::size_t) {
    if (!toldCookieBound_.test_and_set())
      runtime.notice(
          "the service set more cookies than the session cookie may hold (16 KiB, "
          "150 pairs): the login keeps its own cookies, the new ones are left out");
  });
  const int walked = walkBody();
  // Cleared right after the body, before runtime goes out of scope, because the hook holds runtime
  // by reference.
  setSessionCookieBoundHook({});
  if (options_.trace != nullptr) options_.trace->endWalk();
  {
    std::lock_guard lock(mutex_);
    // Unset under the mutex before runtime is destroyed. Once interruptedSummary has taken the
    // mutex for good, a walk blocks here and never ends.
    setWalkHost(nullptr);
    current_ = nullptr;
  }

  runtime.endProgress();
  const ConsoleRuntime::Tally tally = runtime.tally();
  // Counted for every album, including empty and failed ones, so grandTotal covers every album
  // walked.
  ++albums_;
  total_ += tally;
  if (!options_.quiet)
    std::fprintf(stderr, "%s\n", summaryLine(tally, terminalText(photos), dryRun).c_str());
  // A nonzero body status has already been reported, so it takes precedence over the tally.
  if (walked != 0) return walked;
  const std::string stopped = runtime.stopCause();
  // No photo at all: the stop cause explains it when there is one. Otherwise noPhotoReason builds
  // a reason from the album trouble and whether a login exists.
  if (tally.total() == 0) {
    ++emptyAlbums_;
    *yieldedNothing = record && !record->existedBefore();
    const std::string why = stopped.empty()
                                ? noPhotoReason(runtime.albumTrouble(), options_.haveLogin)
                                : stopped;
    std::fprintf(stderr, "velmorin-cli: the album yielded no photo: %s\n",
                 terminalText(why).c_str());
    if (options_.report != nullptr)
      options_.report->write({.owner = folders.owner,
                              .mode = options_.previews ? "previews" : "originals",
                              .address = toUtf8(link),
                              .outcome = "empty",
                              .cause = "the album yielded no photo: " + why});
    return kFailed;
  }
  // Some photos came but the walk stopped early, so the album is incomplete and parked files are
  // not dropped.
  if (!stopped.empty()) {
    std::fprintf(stderr, "velmorin-cli: the walk stopped before the album's end: %s\n",
                 terminalText(stopped).c_str());
    return kFailed;
  }
  if (tally.failed != 0) return kFailed;
  // Every photo of the album has its file: what is still parked is no longer in it.
  if (record) dropParked(*record, folders.of(kind));
  return 0;
}

int AlbumRuns::prepareFolder(const AlbumFolders& folders, WalkKind kind,
                             std::vector<std::filesystem::path>* made, PhotoFolderLock* lock,
                             std::shared_ptr<DownloadRecord>* record) const {
  // Only the folder this walk saves into; what of its path is new goes again when the walk
  // yields nothing.
  const std::filesystem::path& photoFolder = folders.of(kind);
  std::error_code why;  // e.g. a name too long for the file system
  // Climbs from the photo folder and records each missing level until it reaches destination_, an
  // existing folder, a root, or an error. For example, with destination /d and photo folder /d/a/b
  // where only /d exists, made gets /d/a/b and then /d/a.
  for (std::filesystem::path folder = photoFolder;
       folder != destination_ && folder.has_relative_path() &&
       !std::filesystem::exists(folder, why) && !why;
       folder = folder.parent_path())
    made->push_back(folder);
  // The folder counts as usable only if is_directory confirms it afterwards. An error while
  // creating is shown only when that check fails.
  std::filesystem::create_directories(photoFolder, why);
  const std::string photos = photoFolder.string();
  if (!std::filesystem::is_directory(photoFolder, why)) {
    std::fprintf(stderr, "velmorin-cli: cannot make %s%s\n", terminalText(photos).c_str(),
                 why ? (": " + why.message()).c_str() : "");
    return kFailed;
  }
  std::string error;
  // A photo folder locked by another run returns 2, before the record or anything else in the
  // folder is touched.
  if (!lock->take(photos, &error)) {
    std::fprintf(stderr, "velmorin-cli: %s\n", terminalText(error).c_str());
    return kInUse;
  }
  *record = DownloadRecord::open(photoFolder, &error);
  if (!*record) {
    std::fprintf(stderr, "velmorin-cli: %s\n", terminalText(error).c_str());
    return kFailed;
  }
  return 0;
}

std::string AlbumRuns::interruptedSummary() {
  mutex_.lock();  // never released: the process ends after the farewell
  // Between albums there is no runtime to summarise, yet the mutex stays locked, so no next album
  // can start.
  if (current_ == nullptr) return "";
  // Uses the same dry-run test as walkWithin, so the line has the form the walk itself would
  // print.
  return summaryLine(current_->lastTally(), currentFolder_, options_.rowForm != RowForm::status);
}

std::string AlbumRuns::grandTotal() const {
  // For example count(1, "album") gives "1 album" and count(3, "album") gives "3 albums".
  const auto count = [](int n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
  };
  std::string line = count(albums_, "album") + ": " + count(total_.total(), "photo") + ": ";
  // A dry run reports found photos instead of saved and kept ones.
  if (options_.rowForm != RowForm::status)
    line += std::to_string(total_.found) + " found, ";
  else
    line += std::to_string(total_.saved) + " saved, " + std::to_string(total_.kept) + " kept, ";
  line += std::to_string(total_.failed) + " failed";
  if (emptyAlbums_ > 0) line += "; " + count(emptyAlbums_, "album") + " yielded" + " no photo";
  return line;
}

}  // namespace velmorin
