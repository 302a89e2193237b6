#include "album/archive/resume_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "album/archive/sha256.h"
#include "album/image_format.h"
#include "base/text_types.h"
#include "base/unique_fd.h"

namespace velmorin {
namespace {

// As large as a downloaded image may be: a larger file is not read to be adopted.
constexpr long long kLargestImage = 256LL * 1024 * 1024;

// A regular file at path, opened without following a link (nor blocking on a FIFO).
class CheckedFile {
 public:
  explicit CheckedFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {
    struct stat info {};
    if (fd_.valid() && ::fstat(fd_.get(), &info) == 0 && S_ISREG(info.st_mode))
      size_ = info.st_size;
  }

  bool regular() const { return size_ >= 0; }
  long long size() const { return size_; }
  // The checksum of the whole file, read through this descriptor.
  bool sha256(std::string* hex) const {
    return regular() && ::lseek(fd_.get(), 0, SEEK_SET) == 0 && descriptorSha256Hex(fd_.get(), hex);
  }
  // Whether the file is an image from its format's signature to its format's end (with the
  // length the format records, where it records one); `hex` receives its checksum.
  bool wholeImage(std::string* hex) const {
    if (!regular() || size_ == 0 || size_ > kLargestImage) return false;
    Bytes data(static_cast<size_t>(size_));
    for (size_t done = 0; done < data.size();) {
      const ssize_t got = ::pread(fd_.get(), data.data() + done, data.size() - done,
                                  static_cast<off_t>(done));
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    const ImageFormat format = imageSignature(data);
    if (format == ImageFormat::none || !endsAtFormatEnd(format, data)) return false;
    *hex = sha256Hex(data.data(), data.size());
    return true;
  }

 private:
  UniqueFd fd_;
  long long size_ = -1;
};

}  // namespace

bool keepPhoto(DownloadRecord* record, const KeepQuestion& question, RecordRow adoptAs,
               KeptFile* kept, std::string* warning) {
  if (record != nullptr && record->existedBefore()) {
    RecordRow recorded;
    if (!recordVouchesFor(*record, question, &recorded)) return false;
    // With the size alone the file was not read: its checksum is not vouched for.
    *kept = {recorded.size, question.sizeOnly ? std::string() : recorded.sha256,
             question.sizeOnly ? "same image and size as recorded (SHA-256 not checked)"
                               : "same image, size and checksum as recorded"};
    return true;
  }
  if (!keptByFileRule(question.path, kept)) return false;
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
  return fileIsRecorded(question.path, *recorded, question.sizeOnly);
}

bool fileIsRecorded(const std::filesystem::path& path, const RecordRow& row, bool sizeOnly) {
  const CheckedFile file(path);
  if (!file.regular() || file.size() != row.size) return false;
  if (sizeOnly) return true;
  std::string digest;
  return file.sha256(&digest) && digest == row.sha256;
}

bool keptByFileRule(const std::filesystem::path& path, KeptFile* kept) {
  // Not a link to some other file, not an error page an older version saved, not empty, not
  // an image cut short by a run that was stopped while it wrote.
  const CheckedFile file(path);
  std::string digest;
  if (!file.wholeImage(&digest)) return false;
  if (kept != nullptr) *kept = {.size = file.size(), .sha256 = digest};
  return true;
}

}  // namespace velmorin
