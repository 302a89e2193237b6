#pragma once
// Whether --skip-existing keeps an existing photo file instead of downloading it again.
#include <string>

#include "cli/download_record.h"

namespace velmorin {

struct KeepQuestion {
  std::string path{};  // the photo file, native path
  int number = 0;
  std::string imageName{};  // of the image the album now has at this number
  bool sizeOnly = false;    // --fast-skip: the size stands in for the checksum
};

// Why a photo was kept, and its file's size and checksum.
struct KeptFile {
  long long size = 0;
  std::string sha256{};
  std::string cause{};
};

// The keep decision of --skip-existing. A record made before this run decides
// (recordVouchesFor). Without one, the file rule decides (keptByFileRule), and a kept file
// is adopted into `record` (when given) as `adoptAs` with the file's size and checksum, so
// that the next resume checks it like a saved one; `warning` says when that row could not
// be written.
bool keepPhoto(DownloadRecord* record, const KeepQuestion& question, RecordRow adoptAs,
               KeptFile* kept, std::string* warning);

// With a record made before this run: keep only when the record holds the number, saved from
// the same image name, and the file is a regular file with the recorded size and checksum.
// `row` receives the record's row when one was found.
bool recordVouchesFor(DownloadRecord& record, const KeepQuestion& question, RecordRow* row);

// Without a record (a folder of an earlier version or of the desktop program): the rule
// that the files alone allow. A regular file (not a link) that begins like an image.
bool keptByFileRule(const std::string& path);

}  // namespace velmorin
