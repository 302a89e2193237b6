/*
 * Ties photo files to their record rows for a walk. keepArchived decides whether an existing file
 * stays, first as recorded; when the folder's record existed before opening, it also parks the
 * number's occupant and moves the image's file in from elsewhere. writeArchived and placeArchived
 * build the row from the job, then run the file step inside writeRecorded when there is a record,
 * or alone when not. Both turn a failure into a PhotoResult through cannotWrite.
 */
#include "album/archive/photo_archive.h"

#include <cerrno>
#include <cstring>

#include "album/archive/download_record.h"
#include "album/archive/photo_moves.h"
#include "album/archive/resume_check.h"
#include "album/archive/sha256.h"
#include "platform/photo_files.h"

namespace velmorin {
namespace {

// A photo whose file could not be written, error the errno of the step that failed (0 when
// none is known): a full disk (or quota) says so and stops the walk. A warning about the
// record is said as the photo's cause instead.
PhotoResult cannotWrite(int error, const DownloadRecord* record, std::string* warning) {
  // Example: ENOSPC gives "cannot write the file: no space left on device" and sets diskFull,
  // another errno gives strerror's text, and 0 gives the bare phrase.
  const bool noRoom = error == ENOSPC || error == EDQUOT;
  std::string cause = noRoom       ? "cannot write the file: no space left on device"
                      : error != 0 ? "cannot write the file: " + std::string(std::strerror(error))
                                   : "cannot write the file";
  if (!warning->empty()) {
    cause = *warning;
    warning->clear();  // said as the photo's cause
  }
  // diskFull also comes from the record's last error, so a record write refused for a full disk
  // stops the walk too.
  return {.cause = cause, .diskFull = noRoom || (record != nullptr && record->diskFull())};
}

}  // namespace

bool keepArchived(DownloadRecord* record, KeepRule rule, const PhotoJob& job, PhotoResult* kept,
                  std::string* warning) {
  if (rule == KeepRule::never) return false;
  const std::string imageName = imageNameOf(job.address);
  const KeepQuestion question{.path = job.file,
                              .number = job.number,
                              .imageName = imageName,
                              .sizeOnly = rule == KeepRule::size};
  const RecordRow row{
      .number = job.number, .imageName = imageName, .photoId = job.photoId, .address = job.address};
  KeptFile file;
  bool found = keepPhoto(record, question, row, &file, warning);
  // The album changed order: the image may be recorded at another number, or parked, and
  // what this number holds may be wanted at another one.
  if (!found && record != nullptr && record->existedBefore()) {
    parkOccupant(*record, question, warning);
    found = moveRecorded(*record, question, row, &file, warning);
  }
  if (!found) return false;
  *kept = {
      .status = PhotoStatus::kept, .cause = file.cause, .size = file.size, .sha256 = file.sha256};
  return true;
}

PhotoResult writeArchived(DownloadRecord* record, const PhotoJob& job, const Bytes& data,
                          std::string* warning) {
  // Size and checksum are taken from data before the write, so the row describes exactly the bytes
  // given to writePhotoFile.
  const RecordRow row{.number = job.number,
                      .imageName = imageNameOf(job.address),
                      .photoId = job.photoId,
                      .address = job.address,
                      .size = static_cast<long long>(data.size()),
                      .sha256 = sha256Hex(data.data(), data.size()),
                      .outcome = "saved",
                      .postId = job.post ? job.post->id : std::string(),
                      .postTime = job.post ? job.post->time : std::string()};
  int writeError = 0;
  const auto write = [&] {
    // errno is cleared first so writeError holds only what writePhotoFile set; 0 means no cause is
    // known.
    errno = 0;
    const bool ok = writePhotoFile(job.file.string(), data);
    if (!ok) writeError = errno;
    return ok;
  };
  const bool written = record != nullptr ? writeRecorded(*record, row, write, warning) : write();
  if (written) return {.status = PhotoStatus::saved, .size = row.size, .sha256 = row.sha256};
  return cannotWrite(writeError, record, warning);
}

PhotoResult placeArchived(DownloadRecord* record, const PhotoJob& job, PhotoFileWriter& writer,
                          const std::string& sha256, std::string* warning) {
  // A writer that failed before this point fails the photo without touching the record, so the
  // number's old row and file stay as they were.
  if (!writer.opened() || writer.error() != 0 || sha256.empty())
    return cannotWrite(writer.error(), record, warning);
  const RecordRow row{.number = job.number,
                      .imageName = imageNameOf(job.address),
                      .photoId = job.photoId,
                      .address = job.address,
                      .size = static_cast<long long>(writer.size()),
                      .sha256 = sha256,
                      .outcome = "saved",
                      .postId = job.post ? job.post->id : std::string(),
                      .postTime = job.post ? job.post->time : std::string()};
  // commit is the file step that writeRecorded runs between removing the old row and writing the
  // new one.
  const auto place = [&] { return writer.commit(); };
  const bool placed = record != nullptr ? writeRecorded(*record, row, place, warning) : place();
  if (!placed) return cannotWrite(writer.error(), record, warning);
  return {.status = PhotoStatus::saved, .size = row.size, .sha256 = row.sha256};
}

}  // namespace velmorin
