#include "album/archive/photo_archive.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "album/archive/download_record.h"
#include "album/archive/photo_moves.h"
#include "album/archive/resume_check.h"
#include "album/archive/sha256.h"
#include "platform/photo_files.h"

namespace velmorin {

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
    errno = 0;
    const bool ok = writePhotoFile(job.file.string(), data);
    if (!ok) writeError = errno;
    return ok;
  };
  const bool written = record != nullptr ? writeRecorded(*record, row, write, warning) : write();
  if (written) return {.status = PhotoStatus::saved, .size = row.size, .sha256 = row.sha256};
  const bool noRoom = writeError == ENOSPC || writeError == EDQUOT;
  std::string cause = noRoom ? "cannot write the file: no space left on device"
                      : writeError != 0
                          ? "cannot write the file: " + std::string(std::strerror(writeError))
                          : "cannot write the file";
  if (!warning->empty()) {
    cause = *warning;
    warning->clear();  // said as the photo's cause
  }
  return {.cause = cause, .diskFull = noRoom || (record != nullptr && record->diskFull())};
}

PhotoResult placeArchived(DownloadRecord* record, const PhotoJob& job, PhotoFileWriter& writer,
                          std::string* warning) {
  std::string sha256;
  if (!writer.opened() || ::lseek(writer.descriptor(), 0, SEEK_SET) != 0 ||
      !descriptorSha256Hex(writer.descriptor(), &sha256))
    return {.cause = "cannot write the file"};
  const RecordRow row{.number = job.number,
                      .imageName = imageNameOf(job.address),
                      .photoId = job.photoId,
                      .address = job.address,
                      .size = static_cast<long long>(writer.size()),
                      .sha256 = sha256,
                      .outcome = "saved",
                      .postId = job.post ? job.post->id : std::string(),
                      .postTime = job.post ? job.post->time : std::string()};
  int placeError = 0;
  const auto place = [&] {
    errno = 0;
    const bool ok = writer.commit();
    if (!ok) placeError = errno;
    return ok;
  };
  const bool placed = record != nullptr ? writeRecorded(*record, row, place, warning) : place();
  if (placed) return {.status = PhotoStatus::saved, .size = row.size, .sha256 = row.sha256};
  const bool noRoom = placeError == ENOSPC || placeError == EDQUOT;
  std::string cause = noRoom ? "cannot write the file: no space left on device"
                             : "cannot write the file";
  if (!warning->empty()) {
    cause = *warning;
    warning->clear();  // said as the photo's cause
  }
  return {.cause = cause, .diskFull = noRoom || (record != nullptr && record->diskFull())};
}

}  // namespace velmorin
