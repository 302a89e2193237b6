#include "cli/resume_check.h"

#include <sys/stat.h>

#include <filesystem>

#include "cli/sha256.h"

namespace velmorin {

bool keepPhoto(DownloadRecord* record, const KeepQuestion& question, RecordRow adoptAs,
               KeptFile* kept, std::string* warning) {
  if (record != nullptr && record->existedBefore()) {
    RecordRow recorded;
    if (!recordVouchesFor(*record, question, &recorded)) return false;
    *kept = {recorded.size, recorded.sha256,
             question.sizeOnly ? "same image and size as recorded"
                               : "same image, size and checksum as recorded"};
    return true;
  }
  if (!keptByFileRule(question.path)) return false;
  std::error_code error;
  kept->size = static_cast<long long>(std::filesystem::file_size(question.path, error));
  if (error || !fileSha256Hex(question.path, &kept->sha256)) return false;
  kept->cause = "file exists (folder without record)";
  adoptAs.size = kept->size;
  adoptAs.sha256 = kept->sha256;
  adoptAs.outcome = "adopted";
  if (record != nullptr && !record->put(adoptAs))
    *warning = "cannot write the download record: " + record->lastError();
  return true;
}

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
