#pragma once
// The albums of one velmorin-cli run, walked one after another, each into its owner's folder
// with its download record.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/text_types.h"
#include "cli/console_runtime.h"

namespace velmorin {

class DownloadRecord;
class PhotoFolderLock;
class ReportFile;
class WalkTrace;

struct WalkOptions {
  bool previews = false;
  bool flat = false;       // the desktop program's folders, without the owner
  bool overwrite = false;  // every photo asked again; else what the record vouches for is kept
  bool sizeOnly = false;   // --fast-skip
  bool allPages = false;
  ReportFile* report = nullptr;
  WalkTrace* trace = nullptr;         // the retry and -v lines of a walk; nullptr: none
  bool haveLogin = true;              // the session cookie holds a login at all
  bool quiet = false;                 // -q: no rows, progress, summaries or notices; errors only
  RowForm rowForm = RowForm::status;  // not status: a dry run that saves nothing
};

class AlbumRuns {
 public:
  // destination: the absolute folder under which the picture folders are made.
  AlbumRuns(WalkOptions options, std::filesystem::path destination);

  // The folders the walks of link save into, and its owner.
  AlbumFolders foldersOf(const Text& link) const;
  // Walks one album; prints its rows and its summary line. Exit status: 0 when every photo
  // was saved or kept, 1 when one failed, none came or the folder or record is unusable.
  int walk(const Text& link);
  // The same for any walk: into folders, with walkBody run while the album's host is
  // installed. walkBody's status (0 or a failure already reported) counts too.
  int walkInto(const AlbumFolders& folders, const Text& link, const std::function<int()>& walkBody);
  const WalkOptions& options() const { return options_; }
  const std::filesystem::path& destination() const { return destination_; }
  // The summary line of the album being walked, "" between albums; for Ctrl-C. Blocks
  // further albums from starting or ending.
  std::string interruptedSummary();
  // The run's grand total over the albums walked so far:
  // "3 albums: 17 photos: 15 saved, 1 kept, 1 failed; 1 album yielded no photo".
  std::string grandTotal() const;

 private:
  // walkInto proper; yieldedNothing when no photo came and the record was this walk's own.
  int walkWithin(const AlbumFolders& folders, const Text& link,
                 const std::function<int()>& walkBody, bool* yieldedNothing);
  // The walk's photo folder made (and what of its path was made into *made, nearest
  // first), locked, its record opened: 0, or the exit status of what went wrong, already said.
  int prepareFolder(const AlbumFolders& folders, WalkKind kind,
                    std::vector<std::filesystem::path>* made, PhotoFolderLock* lock,
                    std::shared_ptr<DownloadRecord>* record) const;

  WalkOptions options_;
  std::filesystem::path destination_{};
  std::mutex mutex_;  // guards current_ and currentFolder_
  ConsoleRuntime* current_ = nullptr;
  std::string currentFolder_;
  std::vector<std::filesystem::path> made_;  // the folders the walk under way made
  int albums_ = 0;
  int emptyAlbums_ = 0;
  ConsoleRuntime::Tally total_;
  std::atomic_flag toldCookieBound_ = ATOMIC_FLAG_INIT;
};

// "12 photos: 10 saved, 1 kept, 1 failed; files in FOLDER"; for a dry run
// "12 photos found, 0 failed; nothing was saved (FOLDER would hold them)".
std::string summaryLine(const ConsoleRuntime::Tally& tally, const std::string& folder,
                        bool dryRun = false);

}  // namespace velmorin
