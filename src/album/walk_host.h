#pragma once
// What the album walks and savePhoto exchange with the front end that runs them, as values:
// the link in; for each photo a job out (number, address, photo id, target file) and its
// result back; the pauses. Rows, printed lines, progress and reports are the front ends'
// own. The desktop program, velmorin-cli and tests each install one host.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/text_types.h"
#include "platform/photo_status.h"
#include "platform/transfer_core.h"

namespace velmorin {

class DownloadRecord;

enum class WalkKind { originals, previews };

// The pages a walk reads its values from.
enum class WalkPage { listing, detail, largeImage };

// The post that shows a photo wall picture.
struct PhotoPost {
  std::string id{};    // the post's id (mid); "" when the wall did not name it
  std::string time{};  // UTC, "2025-10-17T09:15:11Z"; "" when the walk did not read the post
};

// One photo as a walk hands it to its host.
struct PhotoJob {
  int number = 0;
  std::string address{};  // the image address, UTF-8
  std::string photoId{};  // "" when the walk does not know it (previews)
  std::filesystem::path file{};
  std::optional<PhotoPost> post{};  // photo wall pictures only
};

// How a photo ended.
struct PhotoResult {
  PhotoStatus status = PhotoStatus::failed;
  std::string cause{};    // why it failed or was kept, UTF-8; "" for a saved photo
  long long size = -1;    // bytes of the file saved or kept; -1 when there is none
  std::string sha256{};   // of that file, lower-case hex; "" when there is none
  bool diskFull = false;  // failed because the disk (or quota) had no room left
  // The row shows the cause beside its status: a walk that stopped early says why.
  bool causeShown = false;
};

// Which existing photo files a walk keeps instead of downloading them again.
enum class KeepRule {
  never,     // the desktop program: every photo is asked again
  checksum,  // what the folder's record vouches for: same image, size and SHA-256
  size,      // ... same image and size
};

class WalkHost {
 public:
  virtual ~WalkHost() = default;

  // The album link as it stands now (the previews walk reads it for every listing page).
  virtual Text link() = 0;
  // The folder the walk of `kind` saves into; made by the front end before the walk.
  virtual std::filesystem::path photoFolder(WalkKind kind) = 0;

  // The download record of a photo folder for one walk (each walk its own connection), or
  // nullptr when none is kept. Default: none.
  virtual std::shared_ptr<DownloadRecord> openRecord(const std::filesystem::path& folder);
  virtual KeepRule keepRule() { return KeepRule::never; }
  // Whether the walks save the photos. False (a dry run): each photo's job goes to
  // photoFound instead, its image is never asked, and the photo folder and its record are
  // never touched. Default: true.
  virtual bool savesPhotos() { return true; }
  // Whether the previews walk ends after the first whole listing page without a photo entry.
  // Default: never; every listing page is asked.
  virtual bool stopAtAlbumEnd() { return false; }

  // The originals walk read the album's photo ids: it holds this many photos.
  virtual void albumCounted(int /*photos*/) {}
  // The previews walk is about to ask listing page `page` (from 1) of at most `lastPage`.
  virtual void listingPage(int /*page*/, int /*lastPage*/) {}
  // A page of the album (listing, detail or photo page) was asked: its address (UTF-8) and
  // how the exchange ended, the failure's cause included.
  virtual void pageEnded(const std::string& /*address*/, const TransferOutcome& /*outcome*/) {}
  // A page gave nothing of what the walk reads from it: no photo entry (listing page `number`,
  // 0 for the originals walk's one), no photo id list (detail), no image address (large-image
  // page of photo `number`); body is the
  // answer as it came. Returns why, in plain words, when the walk stops there (a large-image
  // page: when that photo fails with it, unasked); "" carries on with the empty value, as the
  // desktop program's walk does (the default).
  virtual std::string pageGaveNothing(WalkPage /*page*/, int /*number*/,
                                      const std::string& /*address*/,
                                      const TransferOutcome& /*outcome*/, const Text& /*body*/) {
    return std::string();
  }
  // Whether the walk ends before its next photo or page (a full disk). Default: never.
  virtual bool walkStopped() { return false; }
  // A photo's job, before anything is asked for it; and its result, after its pause.
  virtual void photoStarted(const PhotoJob& /*job*/) {}
  // A photo's file and record row are in place, before its pause (on the writer's thread);
  // photoEnded follows after the pause.
  virtual void photoWritten(const PhotoJob& /*job*/, const PhotoResult& /*result*/) {}
  virtual void photoEnded(const PhotoJob& /*job*/, const PhotoResult& /*result*/) {}
  // A dry run found the photo of job (its address "" when the walk could not read it).
  virtual void photoFound(const PhotoJob& /*job*/) {}
  // Something the user should hear once: the record could not be written, ...
  virtual void warning(const std::string& /*message*/) {}
  // Waits ms milliseconds on the walk's thread. Default: sleeps.
  virtual void pause(int ms);
};

// The host the walks talk to, installed by the front end before a walk starts. walkHost()
// aborts when none is installed.
WalkHost& walkHost();
void setWalkHost(WalkHost* host);

}  // namespace velmorin
