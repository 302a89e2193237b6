#include "cli/album_runs.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "album/album_walks.h"
#include "album/photo_folders.h"
#include "album/walk_session_cookie.h"
#include "base/codepage.h"
#include "cli/download_record.h"
#include "cli/folder_lock.h"
#include "cli/owner_folder.h"
#include "cli/walk_trace.h"
#include "platform/photo_files.h"
#include "platform/window_runtime.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

constexpr int kFailed = 1;
constexpr int kInUse = 2;  // as a usage error: nothing of this album was touched

std::string withoutSeparator(std::string folder) {
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string summaryLine(const ConsoleRuntime::Tally& tally, const std::string& folder) {
  return std::to_string(tally.total()) + " photos: " + std::to_string(tally.saved) + " saved, " +
         std::to_string(tally.kept) + " kept, " + std::to_string(tally.failed) +
         " failed; files in " + folder;
}

AlbumRuns::AlbumRuns(WalkOptions options, std::string destination)
    : options_(options), destination_(std::move(destination)) {}

std::string AlbumRuns::photoFolder(const Text& link) const {
  return folderOf(link, options_.previews);
}

std::string AlbumRuns::folderOf(const Text& link, bool previews) const {
  const Text& walkFolder = previews ? previewsFolder() : originalsFolder();
  const Text folder = ownerPhotoFolder(walkFolder, options_.flat ? Text() : ownerOf(link));
  return withoutSeparator(nativePath(joinText({fromUtf8(destination_), folder})));
}

int AlbumRuns::walk(const Text& link) {
  // Both photo folders, as the desktop program makes both of its own.
  std::error_code ignored;
  for (const bool previews : {false, true})
    std::filesystem::create_directories(folderOf(link, previews), ignored);
  const std::string photos = photoFolder(link);
  std::error_code why;  // e.g. a name too long for the file system
  if (!std::filesystem::is_directory(photos, why)) {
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
  const std::unique_ptr<DownloadRecord> record = DownloadRecord::open(photos, &error);
  if (!record) {
    std::fprintf(stderr, "velmorin-cli: %s\n", error.c_str());
    return kFailed;
  }

  ConsoleRuntime runtime({.link = link,
                          .originals = !options_.previews,
                          .runDirectory = fromUtf8(destination_),
                          .owner = ownerOf(link),
                          .flat = options_.flat,
                          .skipExisting = options_.skipExisting || options_.sizeOnly,
                          .sizeOnly = options_.sizeOnly,
                          .allPages = options_.allPages,
                          .record = record.get(),
                          .report = options_.report,
                          .rows = stdout,
                          .progress = ::isatty(STDERR_FILENO) ? stderr : nullptr});
  {
    std::lock_guard lock(mutex_);
    current_ = &runtime;
    currentFolder_ = photos;
    setWindowRuntime(&runtime);
  }
  if (options_.trace != nullptr) options_.trace->startWalk(&runtime);
  // Said once in a run: the walk goes on with the login as it is.
  setSessionCookieBoundHook([this, &runtime](std::size_t) {
    if (!toldCookieBound_.test_and_set())
      runtime.notice(
          "the service set more cookies than the session cookie may hold (16 KiB, "
          "150 pairs): the login keeps its own cookies, the new ones are left out");
  });
  if (options_.previews) {
    downloadPreviews();
  } else {
    downloadOriginals();
  }
  setSessionCookieBoundHook({});
  if (options_.trace != nullptr) options_.trace->endWalk();
  {
    std::lock_guard lock(mutex_);
    setWindowRuntime(nullptr);
    current_ = nullptr;
  }

  runtime.endProgress();
  const ConsoleRuntime::Tally tally = runtime.tally();
  std::fprintf(stderr, "%s\n", summaryLine(tally, photos).c_str());
  if (tally.total() == 0) {
    const std::string why = options_.trace != nullptr
                                ? options_.trace->noPhotoReason(options_.haveLogin)
                                : "is the login valid?";
    std::fprintf(stderr, "velmorin-cli: the album yielded no photo: %s\n", why.c_str());
    return kFailed;
  }
  return tally.failed == 0 ? 0 : kFailed;
}

std::string AlbumRuns::interruptedSummary() {
  mutex_.lock();  // never released: the process ends after the farewell
  if (current_ == nullptr) return "";
  return summaryLine(current_->lastTally(), currentFolder_);
}

}  // namespace velmorin
