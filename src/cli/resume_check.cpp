#include "cli/resume_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "album/image_format.h"
#include "base/text_types.h"
#include "cli/sha256.h"

namespace velmorin {
namespace {

// Enough of a file's start for every signature the image checks know.
constexpr size_t kImageHeadBytes = 32;

}  // namespace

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
  // Not a link to some other file, not an error page an older version saved, not empty.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  Bytes head(kImageHeadBytes);
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::read(fd, head.data(), head.size());
  ::close(fd);
  if (got <= 0) return false;
  head.resize(static_cast<size_t>(got));
  return imageSignature(head) != ImageFormat::none;
}

}  // namespace velmorin
