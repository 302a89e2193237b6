#include "album/save_photo.h"

#include <chrono>
#include <future>
#include <mutex>

#include "album/archive/photo_archive.h"
#include "album/photo_answer.h"
#include "album/walk_session_cookie.h"
#include "base/codepage.h"
#include "net/file/request_file.h"
#include "platform/photo_files.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

// Held while a photo is written and its host hears of it, and for good by holdPhotoWrites.
std::timed_mutex& photoWrites() {
  static std::timed_mutex mutex;
  return mutex;
}

}  // namespace

bool holdPhotoWrites(int waitMs) {
  return photoWrites().try_lock_for(std::chrono::milliseconds(waitMs));  // never released
}

std::unique_lock<std::timed_mutex> photoWriteTurn() {
  return std::unique_lock<std::timed_mutex>(photoWrites());
}

WalkTarget startWalk(WalkKind kind) {
  WalkHost& host = walkHost();
  WalkTarget walk{.host = &host, .folder = host.photoFolder(kind), .save = host.savesPhotos()};
  if (!walk.save) return walk;
  // What a killed walk left in the folder goes before this walk adds its own.
  removeStaleTemporaryPhotos(walk.folder.string());
  walk.record = host.openRecord(walk.folder);
  walk.keep = host.keepRule();
  return walk;
}

void savePhoto(const WalkTarget& walk, int number, const Text& imageAddress, const Text& photoId,
               bool withCookie, int pauseMs) {
  WalkHost& host = *walk.host;
  // The file's name is the walk's own text; only the folder is a path of the front end's.
  const PhotoJob job{.number = number,
                     .address = toUtf8(imageAddress),
                     .photoId = toUtf8(photoId),
                     .file = walk.folder / toUtf8(numberToText(number) + ".jpg")};
  host.photoStarted(job);
  if (!walk.save) {
    host.photoFound(job);
    return;
  }
  std::string warning;
  PhotoResult result;
  if (keepArchived(walk.record.get(), walk.keep, job, &result, &warning)) {
    if (!warning.empty()) host.warning(warning);
    host.photoEnded(job, result);
    return;
  }

  TransferOutcome transfer;
  FileRequest request{.url = imageAddress, .transfer = &transfer};
  Text noCookies;
  if (withCookie) {
    request.cookies = walkSessionCookie();
  } else if (const auto target = fileRequestUrl(imageAddress);
             !target || !albumCookieScope().covers(*target)) {
    // Not the service's host (judged where the request goes): a cookie text of its own
    // keeps the per-user store, and the login in it, out of the exchange.
    request.cookies = noCookies;
  }
  const Bytes data = requestFile(request);

  // An error page, an empty answer or a cut-short body is not the photo: report the
  // failure and leave whatever file is already there untouched.
  const PhotoVerdict verdict = judgePhotoAnswer(transfer, data);
  // A photo is flushed to disk before it takes its name, which waits for the disk for some
  // milliseconds: that happens while the walk pauses, and the host hears the result after.
  std::future<PhotoResult> written;
  if (verdict.accepted)
    written = std::async(std::launch::async | std::launch::deferred, [&] {
      const std::lock_guard writing(photoWrites());
      PhotoResult written = writeArchived(walk.record.get(), job, data, &warning);
      if (written.status == PhotoStatus::saved) host.photoWritten(job, written);
      return written;
    });
  host.pause(pauseMs);
  result = verdict.accepted ? written.get() : PhotoResult{.cause = verdict.cause};
  if (!warning.empty()) host.warning(warning);
  host.photoEnded(job, result);
}

void failPhoto(const WalkTarget& walk, int number, const Text& photoId, const std::string& cause) {
  const PhotoJob job{.number = number,
                     .photoId = toUtf8(photoId),
                     .file = walk.folder / toUtf8(numberToText(number) + ".jpg")};
  walk.host->photoStarted(job);
  walk.host->photoEnded(job, PhotoResult{.cause = cause});
}

}  // namespace velmorin
