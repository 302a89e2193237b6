/*
 * Moves recorded photo files within one folder when an album's order changed, keeping each row in
 * step with its file. A row is forgotten before its file is renamed or removed, and it is written
 * again only where the file lands. parkOccupant sets a number's file aside under its checksum
 * name. moveRecorded brings an image's file to its new number from a parked file or a later
 * number, and dropParked clears all parked rows and files.
 */
#include "album/archive/photo_moves.h"

#include <optional>
#include <set>
#include <vector>

namespace velmorin {
namespace {

namespace fs = std::filesystem;

fs::path photoPath(const fs::path& folder, int number) {
  return folder / (std::to_string(number) + ".jpg");
}

std::string recordError(DownloadRecord& record) {
  return "cannot update the download record: " + record.lastError();
}

// A parked row whose file is there as recorded (with that checksum, unless "").
std::optional<RecordRow> parkedFileOf(const std::vector<RecordRow>& parked, const fs::path& folder,
                                      const std::string& sha256, bool sizeOnly) {
  // An empty sha256 accepts any checksum, so moveRecorded takes the first parked file of the image
  // whose file still matches its row.
  for (const RecordRow& row : parked)
    if ((sha256.empty() || row.sha256 == sha256) &&
        fileIsRecorded(folder / parkedName(row.sha256), row, sizeOnly))
      return row;
  return std::nullopt;
}

}  // namespace

void parkOccupant(DownloadRecord& record, const KeepQuestion& question, std::string* warning) {
  const std::optional<RecordRow> row = record.find(question.number);
  // Nothing is moved when the number has no row, already holds the asked image, or its file no
  // longer matches the row.
  if (!row || row->imageName == question.imageName ||
      !fileIsRecorded(question.path, *row, question.sizeOnly))
    return;
  const fs::path folder = question.path.parent_path();
  if (!record.forget(question.number)) {
    *warning = recordError(record);
    return;
  }
  std::error_code ec;
  // The same bytes are parked already: this copy adds nothing.
  if (parkedFileOf(record.parkedOfImage(row->imageName), folder, row->sha256, question.sizeOnly)) {
    fs::remove(question.path, ec);
    return;
  }
  // If the rename fails, the file stays at its number without a row, like a file the record never
  // held.
  fs::rename(question.path, folder / parkedName(row->sha256), ec);
  if (ec) {
    *warning = "cannot move " + question.path.string() + " aside: " + ec.message();
    return;
  }
  if (!record.putParked(*row)) *warning = recordError(record);
}

bool moveRecorded(DownloadRecord& record, const KeepQuestion& question, RecordRow as,
                  KeptFile* moved, std::string* warning) {
  const fs::path folder = question.path.parent_path();
  fs::path from;
  // A parked copy is preferred. Otherwise only rows numbered above the asked number are searched,
  // in number order, and the first whose file still matches is taken.
  std::optional<RecordRow> source = parkedFileOf(record.parkedOfImage(question.imageName), folder,
                                                 "", question.sizeOnly);
  if (source) {
    from = folder / parkedName(source->sha256);
  } else {
    for (const RecordRow& row : record.rowsOfImage(question.imageName, question.number)) {
      if (fileIsRecorded(photoPath(folder, row.number), row, question.sizeOnly)) {
        source = row;
        from = photoPath(folder, row.number);
        break;
      }
    }
  }
  if (!source) return false;
  const bool wasParked = source->number == 0;
  const auto forgetSource = [&] {
    return wasParked ? record.forgetParked(source->sha256) : record.forget(source->number);
  };
  // Both rows are removed before the rename: the source's because its file is leaving, and the
  // target's because the rename replaces whatever file the number holds.
  if (!forgetSource() || !record.forget(question.number)) {
    *warning = recordError(record);
    return false;
  }
  std::error_code ec;
  fs::rename(from, question.path, ec);
  if (ec) {
    // The file is still where its row said: the row goes back.
    if (!(wasParked ? record.putParked(*source) : record.put(*source)))
      *warning = recordError(record);
    return false;
  }
  // The new row keeps the asked number and address but takes the source's size, checksum and
  // outcome, since the bytes are the same file.
  as.size = source->size;
  as.sha256 = source->sha256;
  as.outcome = source->outcome;
  if (!record.put(as)) *warning = "cannot write the download record: " + record.lastError();
  *moved = {.size = source->size,
            .sha256 = question.sizeOnly ? std::string() : source->sha256,
            .cause = wasParked ? "same image as recorded, moved back from where it was parked"
                               : "same image as recorded, moved from photo " +
                                     std::to_string(source->number)};
  if (question.sizeOnly) moved->cause += " (SHA-256 not checked)";
  return true;
}

void dropParked(DownloadRecord& record, const fs::path& folder) {
  std::set<std::string> kept;
  for (const RecordRow& row : record.allParked()) {
    // Each row is forgotten before its file is removed; a row that cannot be forgotten keeps its
    // file.
    if (record.forgetParked(row.sha256)) {
      std::error_code ignored;
      fs::remove(folder / parkedName(row.sha256), ignored);
    } else {
      kept.insert(parkedName(row.sha256));
    }
  }
  std::error_code ec;
  // The sweep then removes parked-named files that have no row, such as one renamed aside before
  // its putParked ran.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".parked-", 0) == 0 && entry.path().extension() == ".jpg" &&
        kept.count(name) == 0) {
      std::error_code ignored;
      fs::remove(entry.path(), ignored);
    }
  }
}

}  // namespace velmorin
