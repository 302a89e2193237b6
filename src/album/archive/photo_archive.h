#pragma once
// A photo's file and its row in the folder's download record, changed together: what a walk
// keeps instead of asking again, and how a downloaded photo is put in place.
#include <string>

#include "album/walk_host.h"
#include "base/text_types.h"

namespace velmorin {

class DownloadRecord;
class PhotoFileWriter;

// Whether job's existing file is kept under rule (see keepPhoto); kept receives its size,
// checksum and why. record may be nullptr (a folder without one). warning says when the
// record could not be written.
bool keepArchived(DownloadRecord* record, KeepRule rule, const PhotoJob& job, PhotoResult* kept,
                  std::string* warning);

// Writes data as job's file (see writePhotoFile) and, with a record, the row that vouches
// for it (see writeRecorded). The result is saved with the file's size and checksum, or
// failed with why; warning says when the record could not be written.
PhotoResult writeArchived(DownloadRecord* record, const PhotoJob& job, const Bytes& data,
                          std::string* warning);

// writeArchived for a file already written into writer, sha256 the digest of what was
// written (taken as it was written): the row follows the file into place. A writer that did
// not open, failed a write or fails to put the file in place fails the photo with the same
// causes as writeArchived (a full disk among them).
PhotoResult placeArchived(DownloadRecord* record, const PhotoJob& job, PhotoFileWriter& writer,
                          const std::string& sha256, std::string* warning);

}  // namespace velmorin
