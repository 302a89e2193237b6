#pragma once
// --report FILE: one JSON object per photo, written and flushed as each photo ends, so the
// file can be read while a long walk runs; and one for an album that yielded no photo.
// "-" is standard output.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "base/free_with.h"

namespace velmorin {

struct PhotoReport {
  std::string owner{};      // the owner's user id as its folder is named
  std::string mode{};       // "originals" or "previews"
  int number = 0;           // 0 for an album's line (null)
  std::string imageName{};  // null on an album's line
  std::string address{};    // UTF-8; the album link on an album's line
  std::string file{};       // the photo's file, absolute; "" when there is none (null)
  std::string outcome{};    // "saved", "kept" or "failed"; "empty" for an album without photos
  std::string cause{};      // why it failed or why it was kept; "" for none (null)
  long long size = -1;      // bytes of the file; -1 when there is none (null)
  std::string sha256{};     // of the file; "" when there is none (null)
  // A photo wall picture: its line ends with post_id and post_time ("" for null).
  bool wallPicture = false;
  std::string postId{};
  std::string postTime{};  // UTC, "2025-10-17T09:15:11Z"
};

// The report's line for one photo, without the line break: {"owner":…,"mode":…,"number":…,
// "image_name":…,"address":…,"file":…,"outcome":…,"cause":…,"size":…,"sha256":…}, and
// ,"post_id":…,"post_time":… before the brace for a photo wall picture.
std::string reportLine(const PhotoReport& photo);

class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Creates or empties path ("-": standard output); false with `error` set when it cannot
  // be written.
  bool open(const std::string& path, std::string* error);
  // Whether the lines go to standard output, in place of the rows.
  bool onStandardOutput() const { return stdout_; }
  // Appends the photo's line and flushes it; false when the write failed.
  bool write(const PhotoReport& photo);

 private:
  std::mutex mutex_;
  OwnedBy<std::FILE, ::fclose> file_;
  bool stdout_ = false;
};

}  // namespace velmorin
