#pragma once
// Whether a walk that resumes an album keeps an existing photo file instead of downloading it
// again. A file is judged, and hashed, through one descriptor opened without following a
// link, so what was checked is what was hashed.
#include <filesystem>
#include <string>

#include "album/archive/download_record.h"

namespace velmorin {

struct KeepQuestion {
  std::filesystem::path path{};  // the photo file
  int number = 0;
  std::string imageName{};  // of the image the album now has at this number
  bool sizeOnly = false;    // --fast-skip: the size stands in for the checksum
};

// Why a photo was kept, and its file's size and checksum ("" when it was not read).
struct KeptFile {
  long long size = 0;
  std::string sha256{};
  std::string cause{};
};

// The keep decision. A record made before this run decides (recordVouchesFor). Without one,
// the file rule decides (keptByFileRule), and a kept file is adopted into `record` (when
// given) as `adoptAs` with the file's size and checksum, so that the next resume checks it
// like a saved one; `warning` says when that row could not be written.
bool keepPhoto(DownloadRecord* record, const KeepQuestion& question, RecordRow adoptAs,
               KeptFile* kept, std::string* warning);

// With a record made before this run: keep only when the record holds the number, saved from
// the same image name, and the file is a regular file (not a link) with the recorded size and
// checksum. `row` receives the record's row when one was found.
bool recordVouchesFor(DownloadRecord& record, const KeepQuestion& question, RecordRow* row);

// Whether path is a regular file (not a link) with row's size and (unless sizeOnly) checksum.
bool fileIsRecorded(const std::filesystem::path& path, const RecordRow& row, bool sizeOnly);

// Without a record (a folder of an earlier version): the rule that the files alone allow. A
// regular file (not a link) of at most 256 MiB that is a whole image: it begins with an image
// format's signature and ends where that format ends. With `file`, its size and checksum.
bool keptByFileRule(const std::filesystem::path& path, KeptFile* file = nullptr);

}  // namespace velmorin
