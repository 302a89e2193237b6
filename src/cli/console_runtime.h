#pragma once
// The window runtime of the command line: the link comes from the command line, the report
// list becomes printed rows (number, address, status separated by tabs, UTF-8) and, on a
// terminal, a one-line progress display. Photos go into the owner's folder; each saved file
// gets its row in the folder's download record after it is in place, and --skip-existing
// keeps only what that record vouches for.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "platform/window_runtime.h"

namespace velmorin {

class DownloadRecord;
class ReportFile;

class ConsoleRuntime : public WindowRuntime {
 public:
  struct Settings {
    Text link{};
    bool originals = true;
    Text runDirectory{};               // code page 936, no trailing separator
    Text owner{};                      // the owner's folder name (ownerOf the link)
    bool flat = false;                 // the desktop program's layout: no owner folder
    bool skipExisting = false;         // keep photo files that are still what was saved
    bool sizeOnly = false;             // ... judged by their size alone, without the checksum
    bool allPages = false;             // previews: all listing pages, also past the album's end
    DownloadRecord* record = nullptr;  // the photo folder's record; nullptr: none is kept
    ReportFile* report = nullptr;      // where each photo's report line goes; nullptr: none
    std::FILE* rows = stdout;
    std::FILE* progress = nullptr;  // where the progress line goes; nullptr for none
    std::FILE* messages = stderr;   // warnings
  };
  struct Tally {
    int saved = 0;
    int kept = 0;
    int failed = 0;
    int total() const { return saved + kept + failed; }
  };

  explicit ConsoleRuntime(Settings settings);

  Text linkText() override;
  bool originalChecked() override { return settings_.originals; }
  int appendRow() override;
  void setCell(int row, int column, const Text& text) override;
  // The status completes a row: it is counted, printed (status column as the desktop program
  // words it) and reported then.
  void setPhotoStatus(int row, PhotoStatus status) override;
  int rowCount() override;
  void scrollToRow(int) override {}
  int selectedRow() override { return -1; }
  Text cellText(int row, int column) override;
  Text runDirectory() override { return settings_.runDirectory; }
  bool keepExisting(const Text& path) override;
  bool writeFile(const Text& path, const Bytes& data) override;
  void removeStaleTemporaryFiles(const Text& folder) override;
  void albumPhotoIds(const TextArray& photoIds) override;
  bool stopAtAlbumEnd() override { return !settings_.allPages; }
  // The progress shows the page, and the last page only when every page is asked.
  void listingPage(int page, int lastPage) override;
  // Keeps the cause for the report and says it on stderr: "photo N: cause".
  void photoFailed(int row, const Text& cause) override;

  Tally tally() const;
  // The tally, with the runtime locked for good so that no row is printed after it: the last
  // words of a process that ends.
  Tally lastTally();
  // Clears the progress line so that a summary can take its place.
  void endProgress();
  // Prints "velmorin-cli: " and message as a line of its own on stderr, between rows and
  // progress lines.
  void notice(const std::string& message);
  // The progress line's note of a wait before a retry; "" once the wait is over.
  void waiting(const std::string& what);

 private:
  struct Row {
    std::vector<Text> cells{};
    std::string cause{};  // why it failed or was kept (UTF-8)
    long long size = -1;  // of the file saved or kept
    std::string sha256{};
  };
  struct Photo {
    int row = -1;
    int number = 0;
    std::string address{};  // UTF-8
  };

  Text photoFolder() const;  // the folder the walk saves into, with its trailing "\"
  Text photoPath(const Text& walkPath) const;  // where a walk's photo path is saved
  Photo currentPhoto() const;                  // the photo savePhoto is working on: the last row
  std::string photoIdOf(int number) const;
  void noteFile(int row, long long size, const std::string& sha256, const std::string& cause);
  void warnOnce(const std::string& message);
  void report(const Row& row, PhotoStatus status);  // caller holds mutex_
  void showProgress();                              // caller holds mutex_

  Settings settings_;
  mutable std::mutex mutex_;
  std::vector<Row> rows_;
  Tally tally_;
  Progress progress_;
  TextArray photoIds_;
  bool warned_ = false;
};

}  // namespace velmorin
