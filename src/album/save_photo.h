#pragma once
// The per-photo step of both walks: the photo's job to the host, the image download, the
// numbered file (and its record row), the pause, the result to the host.
#include <filesystem>
#include <memory>
#include <mutex>

#include "album/walk_host.h"
#include "base/text_types.h"

namespace velmorin {

// What one walk saves into, asked of the host once as the walk starts.
struct WalkTarget {
  WalkHost* host = nullptr;
  std::filesystem::path folder{};
  std::shared_ptr<DownloadRecord> record{};  // nullptr: the host keeps none
  KeepRule keep = KeepRule::never;
  bool save = true;  // false: a dry run (WalkHost::savesPhotos)
};

// The installed host's folder, record and keep rule for a walk of kind. What killed walks
// left in that folder is removed first, unless the walk is a dry run.
WalkTarget startWalk(WalkKind kind);

// Saves photo `number` as "<number>.jpg" in walk's folder (a dry run hands its job to the
// host instead). Writes the photo only when the
// answer is the photo (see judgePhotoAnswer) and the file could be written; otherwise the
// result is failed with why, and an existing file is left as it was.
// withCookie: the session cookie goes along (walkSessionCookie). Without it, the per-user
// store serves the service's hosts; an image outside albumCookieScope() gets no cookie at all.
void savePhoto(const WalkTarget& walk, int number, const Text& imageAddress, const Text& photoId,
               bool withCookie, int pauseMs);

// For a front end about to end the process (Ctrl-C): waits until the photo being written (its
// file, record row and the host's photoWritten) is done, at most waitMs, and holds every
// later photo write for good. False when the wait ran out.
bool holdPhotoWrites(int waitMs);

// The turn to write a photo's file and record row and tell the host of it: one photo at a
// time, and none after holdPhotoWrites. A walk that saves its photos itself holds it from
// the file's rename to the host's photoEnded (or photoWritten).
std::unique_lock<std::timed_mutex> photoWriteTurn();

// Photo `number` fails with cause, unasked (its address could not be found): the host hears
// its job (without an address) and the failed result.
void failPhoto(const WalkTarget& walk, int number, const Text& photoId, const std::string& cause);

}  // namespace velmorin
