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
                      .outcome = "saved"};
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
                      .outcome = "saved"};
  const auto place = [&] { return writer.commit(); };
  const bool placed = record != nullptr ? writeRecorded(*record, row, place, warning) : place();
  if (!placed) return {.cause = warning->empty() ? std::string("cannot write the file") : *warning};
  return {.status = PhotoStatus::saved, .size = row.size, .sha256 = row.sha256};
}

}  // namespace velmorin
