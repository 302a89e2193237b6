#pragma once
// The walk host of the command line: the link comes from the command line, each photo's
// result becomes a printed row (number, address, status separated by tabs, UTF-8), a line of
// the report and, on a terminal, a step of the one-line progress display. Photos go into the
// album's folder (AlbumFolders); the folder's download record vouches for every saved file,
// and a walk keeps (or moves to its new number) what that record vouches for, unless
// --overwrite asks every photo again. A dry run (--simulate, --get-urls) saves nothing and
// prints what it would save, or the image addresses alone.
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "album/archive/owner_folder.h"
#include "album/walk_host.h"
#include "cli/progress.h"

namespace velmorin {

class DownloadRecord;
class ReportFile;

// What a row on standard output holds.
enum class RowForm {
  status,     // number, address, status: what the walk did
  wouldSave,  // number, address, file: what a dry run would save where (--simulate)
  address,    // the image address alone (--get-urls)
};

class ConsoleRuntime : public WalkHost {
 public:
  struct Settings {
    Text link{};
    bool originals = true;
    AlbumFolders folders{};     // where the album's photos go, and its owner
    bool skipExisting = false;  // keep photo files that are still what was saved (not --overwrite)
    bool sizeOnly = false;      // ... judged by their size alone, without the checksum
    bool allPages = false;      // previews: all listing pages, also past the album's end
    bool haveLogin = true;      // the session cookie holds a login at all
    std::shared_ptr<DownloadRecord> record{};  // the photo folder's record; nullptr: none
    ReportFile* report = nullptr;              // where each photo's report line goes; nullptr: none
    RowForm rowForm = RowForm::status;         // not status: a dry run, nothing is saved
    std::FILE* rows = stdout;                  // nullptr: no rows (-q, or the report on stdout)
    std::FILE* progress = nullptr;             // where the progress line goes; nullptr for none
    // The progress line's room: the terminal's columns (default: those of `progress`).
    std::function<int()> columns{};
    std::FILE* messages = stderr;  // failures and warnings
    bool quiet = false;            // notices are left out: nothing but errors
  };
  struct Tally {
    int saved = 0;
    int kept = 0;
    int failed = 0;
    int found = 0;  // a dry run's photos with an address
    int total() const { return saved + kept + failed + found; }
    Tally& operator+=(const Tally& other);
  };

  explicit ConsoleRuntime(Settings settings);

  Text link() override;
  std::filesystem::path photoFolder(WalkKind kind) override { return settings_.folders.of(kind); }
  std::shared_ptr<DownloadRecord> openRecord(const std::filesystem::path&) override {
    return settings_.record;
  }
  KeepRule keepRule() override;
  bool stopAtAlbumEnd() override { return !settings_.allPages; }
  void albumCounted(int photos) override;
  // The progress shows the page, and the last page only when every page is asked.
  void listingPage(int page, int lastPage) override;
  // A photo's end is counted, printed (status column as the desktop program words it) and
  // reported; a failure's cause goes to stderr first: "photo N: cause".
  void photoEnded(const PhotoJob& job, const PhotoResult& result) override;
  // Kept until photoEnded: a Ctrl-C in between still counts, prints and reports it.
  void photoWritten(const PhotoJob& job, const PhotoResult& result) override;
  bool savesPhotos() override { return settings_.rowForm == RowForm::status; }
  // A dry run's photo: its row; a photo without an address fails as photoEnded says.
  void photoFound(const PhotoJob& job) override;
  void warning(const std::string& message) override;
  // Remembers whether the album's pages answered, for albumTrouble.
  void pageEnded(const std::string& address, const TransferOutcome& outcome) override;
  // The walk stops at a page that gave nothing, said as what the page answered (the listing
  // answered HTTP 503 four times, held no photo, ...); a large-image page fails its photo.
  std::string pageGaveNothing(WalkPage page, int number, const std::string& address,
                              const TransferOutcome& outcome, const Text& body) override;
  // After a photo that failed for a full disk.
  bool walkStopped() override;

  Tally tally() const;
  // Why the album's pages gave nothing, when none of them answered whole with 2xx: the first
  // page's status ("HTTP 500 Internal Server Error") or cause; "" otherwise.
  std::string albumTrouble() const;
  // Why the walk stopped before the album's end (pageGaveNothing, a full disk); "" when it
  // did not.
  std::string stopCause() const;
  // The tally, with the host locked for good so that no row is printed after it: the last
  // words of a process that ends. A photo written whose end the walk has not told yet gets
  // its row and report line first; the record is closed for good (one file again).
  Tally lastTally();
  // Clears the progress line so that a summary can take its place.
  void endProgress();
  // Prints "velmorin-cli: " and message as a line of its own on stderr, between rows and
  // progress lines.
  void notice(const std::string& message);
  // The progress line's note of a wait before a retry; "" once the wait is over.
  void waiting(const std::string& what);

 private:
  void report(const PhotoJob& job, const PhotoResult& result);    // caller holds mutex_
  void endPhoto(const PhotoJob& job, const PhotoResult& result);  // caller holds mutex_
  void printRow(const std::string& row);                          // caller holds mutex_
  void clearProgress();                                           // caller holds mutex_
  void showProgress();                                            // caller holds mutex_

  Settings settings_;
  mutable std::mutex mutex_;
  Tally tally_;
  Progress progress_;
  bool warned_ = false;
  bool albumAnswered_ = false;  // a page of the album answered whole with 2xx
  std::string albumTrouble_;    // the first page failure
  std::string stopCause_;       // why the walk stopped early
  std::optional<std::pair<PhotoJob, PhotoResult>> written_;  // written, its end not yet told
};

}  // namespace velmorin
