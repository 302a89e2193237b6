#include "cli/resume_check.h"

#include <sys/stat.h>

#include "cli/sha256.h"

namespace velmorin {

bool recordVouchesFor(DownloadRecord& record, const KeepQuestion& question, RecordRow* row) {
  const std::optional<RecordRow> recorded = record.find(question.number);
  if (!recorded) return false;
  *row = *recorded;
  // The number may now name another photo of the album (one was added or removed before it).
  if (recorded->imageName != question.imageName) return false;
  struct stat info {};
  if (::lstat(question.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size != recorded->size)
    return false;
  if (question.sizeOnly) return true;
  std::string digest;
  return fileSha256Hex(question.path, &digest) && digest == recorded->sha256;
}

bool keptByFileRule(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace velmorin
