#include "cli/album_runs.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "album/album_walks.h"
#include "album/archive/download_record.h"
#include "album/archive/folder_lock.h"
#include "album/archive/photo_moves.h"
#include "album/walk_host.h"
#include "album/walk_session_cookie.h"
#include "cli/walk_trace.h"

namespace velmorin {
namespace {

constexpr int kFailed = 1;
constexpr int kInUse = 2;  // as a usage error: nothing of this album was touched

}  // namespace

std::string summaryLine(const ConsoleRuntime::Tally& tally, const std::string& folder) {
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
  // Both photo folders, as the desktop program makes both of its own.
  std::error_code ignored;
  for (const auto* folder : {&folders.originals, &folders.previews})
    std::filesystem::create_directories(*folder, ignored);
  const std::filesystem::path& photoFolder = folders.of(options_.previews ? WalkKind::previews
                                                                          : WalkKind::originals);
  const std::string photos = photoFolder.string();
  std::error_code why;  // e.g. a name too long for the file system
  if (!std::filesystem::is_directory(photoFolder, why)) {
    std::fprintf(stderr, "velmorin-cli: cannot make %s%s\n", photos.c_str(),
                 why ? (": " + why.message()).c_str() : "");
    return kFailed;
  }
  std::string error;
  // One run per photo folder: the lock goes with this walk, or with the process.
  PhotoFolderLock folderLock;
  if (!folderLock.take(photos, &error)) {
    std::fprintf(stderr, "velmorin-cli: %s\n", error.c_str());
    return kInUse;
  }
  const std::shared_ptr<DownloadRecord> record = DownloadRecord::open(photoFolder, &error);
  if (!record) {
    std::fprintf(stderr, "velmorin-cli: %s\n", error.c_str());
    return kFailed;
  }

  ConsoleRuntime runtime({.link = link,
                          .originals = !options_.previews,
                          .folders = folders,
                          .skipExisting = !options_.overwrite,
                          .sizeOnly = options_.sizeOnly,
                          .allPages = options_.allPages,
                          .record = record,
                          .report = options_.report,
                          .rows = stdout,
                          .progress = ::isatty(STDERR_FILENO) ? stderr : nullptr});
  {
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
  setSessionCookieBoundHook({});
  if (options_.trace != nullptr) options_.trace->endWalk();
  {
    std::lock_guard lock(mutex_);
    setWalkHost(nullptr);
    current_ = nullptr;
  }

  runtime.endProgress();
  const ConsoleRuntime::Tally tally = runtime.tally();
  std::fprintf(stderr, "%s\n", summaryLine(tally, photos).c_str());
  if (walked != 0) return walked;
  if (tally.total() == 0) {
    const std::string why = noPhotoReason(runtime.albumTrouble(), options_.haveLogin);
    std::fprintf(stderr, "velmorin-cli: the album yielded no photo: %s\n", why.c_str());
    return kFailed;
  }
  if (tally.failed != 0) return kFailed;
  // Every photo of the album has its file: what is still parked is no longer in it.
  dropParked(*record, photoFolder);
  return 0;
}

std::string AlbumRuns::interruptedSummary() {
  mutex_.lock();  // never released: the process ends after the farewell
  if (current_ == nullptr) return "";
  return summaryLine(current_->lastTally(), currentFolder_);
}

}  // namespace velmorin
