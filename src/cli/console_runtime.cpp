#include "cli/console_runtime.h"

#include <chrono>

#include "album/album_walks.h"
#include "album/photo_folders.h"
#include "album/save_photo.h"
#include "base/codepage.h"
#include "cli/download_record.h"
#include "cli/owner_folder.h"
#include "cli/report_file.h"
#include "cli/resume_check.h"
#include "cli/sha256.h"
#include "platform/photo_files.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

constexpr int kColumns = 3;

// The outcome as the download report names it.
const char* outcomeWord(PhotoStatus status) {
  switch (status) {
    case PhotoStatus::saved: return "saved";
    case PhotoStatus::kept: return "kept";
    case PhotoStatus::failed: break;
  }
  return "failed";
}

// A cell as it goes into its row: a tab, CR, LF or other control byte inside it would end
// the cell or the row early, so it is written as an escape ("\t", "\r", "\n", "\xHH"), and
// a backslash as "\\" so that every escape reads back one way. One photo, one line.
std::string rowCell(const Text& cell) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : toUtf8(cell)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (byte < 0x20 || byte == 0x7f)
      out += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
    else
      out += c;
  }
  return out;
}

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ConsoleRuntime::ConsoleRuntime(Settings settings)
    : settings_(std::move(settings)), progress_(settings_.originals, steadySeconds) {}

Text ConsoleRuntime::linkText() {
  // The originals walk reads the link once, as it starts: its line then says the album is
  // being read. The previews walk's line comes with each listing page (listingPage).
  if (settings_.originals) {
    std::lock_guard lock(mutex_);
    showProgress();
  }
  return settings_.link;
}

void ConsoleRuntime::listingPage(int page, int lastPage) {
  std::lock_guard lock(mutex_);
  progress_.listingPage(page, settings_.allPages ? lastPage : 0);
  showProgress();
}

int ConsoleRuntime::appendRow() {
  std::lock_guard lock(mutex_);
  rows_.push_back(Row{.cells = std::vector<Text>(kColumns)});
  return static_cast<int>(rows_.size()) - 1;
}

void ConsoleRuntime::setCell(int row, int column, const Text& text) {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kColumns) return;
  rows_[row].cells[column] = text;
}

void ConsoleRuntime::setPhotoStatus(int row, PhotoStatus status) {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  std::vector<Text>& cells = rows_[row].cells;
  cells[kStatusColumn] = photoStatusText(status);
  ++(status == PhotoStatus::saved  ? tally_.saved
     : status == PhotoStatus::kept ? tally_.kept
                                   : tally_.failed);
  progress_.photoEnded(status == PhotoStatus::failed);
  if (settings_.progress != nullptr) std::fputs("\r\033[K", settings_.progress);
  const std::string line = rowCell(cells[0]) + '\t' + rowCell(cells[1]) + '\t' + rowCell(cells[2]) +
                           '\n';
  std::fwrite(line.data(), 1, line.size(), settings_.rows);
  std::fflush(settings_.rows);
  report(rows_[row], status);
  showProgress();
}

int ConsoleRuntime::rowCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

Text ConsoleRuntime::cellText(int row, int column) {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kColumns)
    return Text();
  return rows_[row].cells[column];
}

Text ConsoleRuntime::photoFolder() const {
  return joinText({settings_.runDirectory,
                   ownerPhotoFolder(settings_.originals ? originalsFolder() : previewsFolder(),
                                    settings_.flat ? Text() : settings_.owner)});
}

Text ConsoleRuntime::photoPath(const Text& walkPath) const {
  const Text& walkFolder = settings_.originals ? originalsFolder() : previewsFolder();
  const Text prefix = joinText({settings_.runDirectory, walkFolder});
  if (walkPath.compare(0, prefix.size(), prefix) != 0) return walkPath;
  return joinText({photoFolder(), walkPath.substr(prefix.size())});
}

ConsoleRuntime::Photo ConsoleRuntime::currentPhoto() const {
  std::lock_guard lock(mutex_);
  if (rows_.empty()) return Photo();
  // savePhoto appends the photo's row and fills its number and address before it asks
  // whether to keep the file or writes it; the command line runs one walk at a time.
  const Row& row = rows_.back();
  return Photo{.row = static_cast<int>(rows_.size()) - 1,
               .number = textToInt(row.cells[kNumberColumn]),
               .address = toUtf8(row.cells[kAddressColumn])};
}

std::string ConsoleRuntime::photoIdOf(int number) const {
  std::lock_guard lock(mutex_);
  return number >= 1 && number <= photoIds_.count() ? toUtf8(photoIds_.member(number))
                                                    : std::string();
}

void ConsoleRuntime::noteFile(int row, long long size, const std::string& sha256,
                              const std::string& cause) {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  rows_[row].size = size;
  rows_[row].sha256 = sha256;
  rows_[row].cause = cause;
}

void ConsoleRuntime::warnOnce(const std::string& message) {
  std::lock_guard lock(mutex_);
  if (warned_) return;
  warned_ = true;
  if (settings_.progress != nullptr) std::fputs("\r\033[K", settings_.progress);
  std::fprintf(settings_.messages, "velmorin-cli: %s\n", message.c_str());
}

bool ConsoleRuntime::keepExisting(const Text& walkPath) {
  if (!settings_.skipExisting) return false;
  const Photo photo = currentPhoto();
  const std::string imageName = imageNameOf(photo.address);
  KeptFile kept;
  std::string warning;
  const bool keep = keepPhoto(settings_.record,
                              {.path = nativePath(photoPath(walkPath)),
                               .number = photo.number,
                               .imageName = imageName,
                               .sizeOnly = settings_.sizeOnly},
                              {.number = photo.number,
                               .imageName = imageName,
                               .photoId = photoIdOf(photo.number),
                               .address = photo.address},
                              &kept, &warning);
  if (!warning.empty()) warnOnce(warning);
  if (keep) noteFile(photo.row, kept.size, kept.sha256, kept.cause);
  return keep;
}

void ConsoleRuntime::removeStaleTemporaryFiles(const Text& walkFolder) {
  WindowRuntime::removeStaleTemporaryFiles(photoPath(walkFolder));
}

bool ConsoleRuntime::writeFile(const Text& walkPath, const Bytes& data) {
  const Text path = photoPath(walkPath);
  DownloadRecord* record = settings_.record;
  if (record == nullptr) return WindowRuntime::writeFile(path, data);
  const Photo photo = currentPhoto();
  const RecordRow row{.number = photo.number,
                      .imageName = imageNameOf(photo.address),
                      .photoId = photoIdOf(photo.number),
                      .address = photo.address,
                      .size = static_cast<long long>(data.size()),
                      .sha256 = sha256Hex(data.data(), data.size()),
                      .outcome = "saved"};
  std::string warning;
  const bool written = writeRecorded(
      *record, row, [&] { return WindowRuntime::writeFile(path, data); }, &warning);
  if (!warning.empty()) warnOnce(warning);
  if (written) {
    noteFile(photo.row, row.size, row.sha256, "");
  } else if (!warning.empty()) {
    noteFile(photo.row, -1, "", warning);
  }
  return written;
}

void ConsoleRuntime::albumPhotoIds(const TextArray& photoIds) {
  std::lock_guard lock(mutex_);
  photoIds_ = photoIds;
  progress_.albumCounted(photoIds.count());
  showProgress();
}

void ConsoleRuntime::photoFailed(int row, const Text& cause) {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  if (rows_[row].cause.empty()) rows_[row].cause = toUtf8(cause);
  if (settings_.progress != nullptr) std::fputs("\r\033[K", settings_.progress);
  std::fprintf(settings_.messages, "velmorin-cli: photo %s: %s\n",
               toUtf8(rows_[row].cells[kNumberColumn]).c_str(), toUtf8(cause).c_str());
  std::fflush(settings_.messages);
  showProgress();
}

ConsoleRuntime::Tally ConsoleRuntime::tally() const {
  std::lock_guard lock(mutex_);
  return tally_;
}

ConsoleRuntime::Tally ConsoleRuntime::lastTally() {
  mutex_.lock();  // never released
  if (settings_.progress != nullptr) std::fputs("\r\033[K", settings_.progress);
  return tally_;
}

void ConsoleRuntime::endProgress() {
  std::lock_guard lock(mutex_);
  if (settings_.progress == nullptr) return;
  std::fputs("\r\033[K", settings_.progress);
  std::fflush(settings_.progress);
}

void ConsoleRuntime::report(const Row& row, PhotoStatus status) {
  if (settings_.report == nullptr) return;
  const bool fileInPlace = status != PhotoStatus::failed;
  const std::string address = toUtf8(row.cells[kAddressColumn]);
  const bool written = settings_.report->write(
      PhotoReport{.owner = toUtf8(settings_.owner),
                  .number = textToInt(row.cells[kNumberColumn]),
                  .imageName = imageNameOf(address),
                  .address = address,
                  .outcome = outcomeWord(status),
                  .cause = row.cause,
                  .size = fileInPlace ? row.size : -1,
                  .sha256 = fileInPlace ? row.sha256 : std::string()});
  if (!written && !warned_) {
    warned_ = true;
    std::fprintf(settings_.messages, "velmorin-cli: cannot write the report file\n");
  }
}

void ConsoleRuntime::notice(const std::string& message) {
  std::lock_guard lock(mutex_);
  if (settings_.progress != nullptr) std::fputs("\r\033[K", settings_.progress);
  std::fprintf(settings_.messages, "velmorin-cli: %s\n", message.c_str());
  std::fflush(settings_.messages);
  showProgress();
}

void ConsoleRuntime::waiting(const std::string& what) {
  std::lock_guard lock(mutex_);
  progress_.waiting(what);
  showProgress();
}

void ConsoleRuntime::showProgress() {
  if (settings_.progress == nullptr) return;
  const std::string line = "\r\033[K" + progress_.line();
  std::fputs(line.c_str(), settings_.progress);
  std::fflush(settings_.progress);
}

}  // namespace velmorin
