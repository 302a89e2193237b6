#pragma once
// --report FILE: one JSON object per photo, written and flushed as each photo ends, so the
// file can be read while a long walk runs.
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "base/free_with.h"

namespace velmorin {

struct PhotoReport {
  std::string owner{};  // the owner's user id as its folder is named
  int number = 0;
  std::string imageName{};
  std::string address{};  // UTF-8
  std::string outcome{};  // "saved", "kept" or "failed"
  std::string cause{};    // why it failed or why it was kept; "" for none (null)
  long long size = -1;    // bytes of the file; -1 when there is none (null)
  std::string sha256{};   // of the file; "" when there is none (null)
};

// The report's line for one photo, without the line break:
// {"owner":…,"number":…,"image_name":…,"address":…,"outcome":…,"cause":…,"size":…,"sha256":…}
std::string reportLine(const PhotoReport& photo);

class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Creates or empties path; false with `error` set when it cannot be written.
  bool open(const std::string& path, std::string* error);
  // Appends the photo's line and flushes it; false when the write failed.
  bool write(const PhotoReport& photo);

 private:
  std::mutex mutex_;
  OwnedBy<std::FILE, ::fclose> file_;
};

}  // namespace velmorin
