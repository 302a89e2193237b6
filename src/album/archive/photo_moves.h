#pragma once
// An album whose order changed since the last walk: a photo the record holds at another
// number, or parked, is moved to its new number instead of being asked again, and a recorded
// photo whose number now takes another image is parked until its own number comes. Every
// rename keeps the record true: the rows leave the record (committed) before the rename and
// the new row is written after it, so a run killed between the two leaves at worst a file
// without a row (asked again next time), never a row for a missing or other file.
#include <filesystem>
#include <string>

#include "album/archive/resume_check.h"

namespace velmorin {

// Moves the file at question.path aside as a parked file when the record vouches for it with
// an image other than question.imageName. warning says why it could not (the file then stays
// where it is, without its row, and is replaced like any file without one).
void parkOccupant(DownloadRecord& record, const KeepQuestion& question, std::string* warning);

// Moves a file that the record vouches for as question.imageName, parked or at a number above
// question.number (the walk has not come to those yet), to question.path. False when there is
// none, or it could not be moved. The new row is `as` with the file's size and checksum;
// `moved` receives them (the checksum "" when only the size was compared) and the cause.
bool moveRecorded(DownloadRecord& record, const KeepQuestion& question, RecordRow as,
                  KeptFile* moved, std::string* warning);

// Removes the parked files of folder and their rows, and parked files a killed run left
// without one: after a walk that ended every photo, what is still parked left the album.
void dropParked(DownloadRecord& record, const std::filesystem::path& folder);

}  // namespace velmorin
