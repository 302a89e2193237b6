#pragma once
// The download record of one photo folder: a SQLite database (WAL mode) beside the photos
// with one row per photo file a walk saved there (either front end), and one per parked file
// (a recorded photo moved aside while its number takes another image). A row is written only
// after its file is in place and removed before the file is moved or replaced, so a process
// killed at any moment never leaves a row for a missing or different file.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sqlite_handles.h"

namespace velmorin {

struct RecordRow {
  int number = 0;
  std::string imageName{};  // the address's last segment: the image as the service names it
  std::string photoId{};    // "" when the walk does not know it
  std::string address{};    // UTF-8
  long long size = 0;       // bytes of the file
  std::string sha256{};     // of the file, lower-case hex
  std::string savedAt{};    // UTC, "2024-06-11T08:30:00.123Z"; set by put
  std::string outcome{};    // "saved"; "adopted": found in a folder that had no record
  // A photo wall picture's post: its id (mid) and time (UTC, "2025-10-17T09:15:11Z"); ""
  // (NULL in the database) for the old album walks and when the walk did not learn it.
  std::string postId{};
  std::string postTime{};
};
// A parked file's row is a RecordRow with number 0: its file is parkedName(sha256).

class DownloadRecord {
 private:
  struct Opening {  // only open() makes one
    explicit Opening() = default;
  };

 public:
  // The database's name inside the photo folder.
  static const char* fileName();

  // Opens the record of `folder`, making it when missing; nullptr with `error` set when it
  // cannot be opened, is a symbolic link or is not a record. One object per thread: each
  // walk opens its own. A record made before rows had post columns gains them (NULL in its
  // old rows).
  static std::unique_ptr<DownloadRecord> open(const std::filesystem::path& folder,
                                              std::string* error);
  DownloadRecord(Opening, sqlite3* db, bool existedBefore);  // through open()

  // Whether the folder held a record before open made one.
  bool existedBefore() const { return existedBefore_; }

  std::optional<RecordRow> find(int number);
  // Each is one committed transaction; false when the database refused it.
  bool forget(int number);
  bool put(const RecordRow& row);  // replaces the row of row.number

  // The rows of numbers above `after` that name imageName, in number order.
  std::vector<RecordRow> rowsOfImage(const std::string& imageName, int after);
  // The highest photo number the record holds; 0 when it holds none.
  int lastNumber();
  // Parked files: by image name, all of them, and one in or out (keyed by its checksum).
  std::vector<RecordRow> parkedOfImage(const std::string& imageName);
  std::vector<RecordRow> allParked();
  bool putParked(const RecordRow& row);
  bool forgetParked(const std::string& sha256);

  // The last error of the database, for messages.
  std::string lastError() const;

  // For a front end about to end the process (Ctrl-C): waits for the change under way, then
  // closes the record, so that it is one file again (its WAL folded in), and holds every later
  // call for good. Call it only right before the process ends.
  void closeForGood();
  // Whether the last error was the disk (or quota) being full.
  bool diskFull() const;

 private:
  bool prepare();
  // The rows a query selects (kColumns' order), with ?1 bound to name and ?2 to number.
  std::vector<RecordRow> rows(const std::string& sql, const std::string& name, int number);

  mutable std::mutex mutex_;  // one call at a time: the walk's thread, the writer, the farewell
  SqliteConnection db_;       // closed after the statements below
  bool existedBefore_ = false;
  SqliteStatement find_, forget_, put_;
};

// The file name of a parked photo with this checksum: hidden, and never a photo's name.
std::string parkedName(const std::string& sha256);

// Replaces the file of photo row.number through writeFile while the record stays true at
// every moment: the number's old row is removed (and committed) before writeFile runs, the
// new row is committed after writeFile returned true. False when writeFile failed, or when
// the old row could not be removed (writeFile is then not called), or when the new row could
// not be written (the file is then in place without a row, as after a kill before the
// commit); `warning` receives why the record could not be written.
bool writeRecorded(DownloadRecord& record, const RecordRow& row,
                   const std::function<bool()>& writeFile, std::string* warning);

// The last path segment of an image address, without a query or fragment.
std::string imageNameOf(const std::string& address);

}  // namespace velmorin
