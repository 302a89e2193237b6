#include "cli/console_runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "album/save_photo.h"
#include "platform/codepage.h"
#include "platform/photo_files.h"

namespace velmorin {
namespace {

constexpr int kColumns = 3;
constexpr int kStatusColumn = 2;
constexpr int kListingPages = 1000;

// A cell as it goes into its row: a tab, CR, LF or other control byte inside it would end
// the cell or the row early, so it is written as an escape ("\t", "\r", "\n", "\xHH"), and
// a backslash as "\\" so that every escape reads back one way. One photo, one line.
std::string rowCell(const Text& cell) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : toUtf8(cell)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (byte < 0x20 || byte == 0x7f) out += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
    else out += c;
  }
  return out;
}

// Whether a file begins like an image (JPEG, PNG, GIF, WebP, BMP, AVIF/HEIF): the first
// kImageHeadBytes bytes decide.
constexpr size_t kImageHeadBytes = 12;
bool startsWithImageSignature(const Bytes& head) {
  const auto starts = [&](size_t at, std::string_view magic) {
    return head.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), head.begin() + static_cast<long>(at),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
  };
  return starts(0, "\xFF\xD8\xFF") || starts(0, "\x89PNG\r\n\x1A\n") || starts(0, "GIF87a") ||
         starts(0, "GIF89a") || (starts(0, "RIFF") && starts(8, "WEBP")) || starts(0, "BM") ||
         starts(4, "ftyp");
}

}  // namespace

ConsoleRuntime::ConsoleRuntime(Settings settings) : settings_(std::move(settings)) {}

Text ConsoleRuntime::linkText() {
  std::lock_guard lock(mutex_);
  if (!settings_.originals) {
    ++listingPage_;
    showProgress();
  }
  return settings_.link;
}

int ConsoleRuntime::appendRow() {
  std::lock_guard lock(mutex_);
  rows_.emplace_back(kColumns);
  return static_cast<int>(rows_.size()) - 1;
}

void ConsoleRuntime::setCell(int row, int column, const Text& text) {
  std::lock_guard lock(mutex_);
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kColumns)
    return;
  std::vector<Text>& cells = rows_[row];
  cells[column] = text;
  if (column != kStatusColumn) return;

  if (text == photoStatusText(PhotoStatus::saved)) {
    ++tally_.saved;
  } else if (text == photoStatusText(PhotoStatus::kept)) {
    ++tally_.kept;
  } else {
    ++tally_.failed;
  }
  if (settings_.progress != nullptr) std::fputs("\r\033[K", settings_.progress);
  const std::string line =
      rowCell(cells[0]) + '\t' + rowCell(cells[1]) + '\t' + rowCell(cells[2]) + '\n';
  std::fwrite(line.data(), 1, line.size(), settings_.rows);
  std::fflush(settings_.rows);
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
  return rows_[row][column];
}

bool ConsoleRuntime::keepExisting(const Text& path) {
  if (!settings_.skipExisting) return false;
  // Only a photo counts: not a link to some other file, not an error page saved by an older
  // version, not an empty file. Anything else is fetched again and replaced.
  const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  Bytes head(kImageHeadBytes);
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::read(fd, head.data(), head.size());
  ::close(fd);
  if (got <= 0) return false;
  head.resize(static_cast<size_t>(got));
  return startsWithImageSignature(head);
}

ConsoleRuntime::Tally ConsoleRuntime::tally() const {
  std::lock_guard lock(mutex_);
  return tally_;
}

void ConsoleRuntime::endProgress() {
  std::lock_guard lock(mutex_);
  if (settings_.progress == nullptr) return;
  std::fputs("\r\033[K", settings_.progress);
  std::fflush(settings_.progress);
}

void ConsoleRuntime::notice(const std::string& message) {
  std::lock_guard lock(mutex_);
  if (settings_.progress != nullptr) std::fputs("\r\033[K", settings_.progress);
  std::fprintf(stderr, "velmorin-cli: %s\n", message.c_str());
  std::fflush(stderr);
  showProgress();
}

void ConsoleRuntime::showProgress() {
  if (settings_.progress == nullptr) return;
  std::string line = "\r\033[K" + std::to_string(tally_.total()) + " photos done, " +
                     std::to_string(tally_.failed) + " failed";
  if (!settings_.originals)
    line += ", listing page " + std::to_string(listingPage_) + "/" + std::to_string(kListingPages);
  std::fputs(line.c_str(), settings_.progress);
  std::fflush(settings_.progress);
}

}  // namespace velmorin
