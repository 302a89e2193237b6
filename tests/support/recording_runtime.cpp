/*
 * Records in memory what a walk does to the program's window: a link text and an originals
 * checkbox the test sets, a table of three-column Text rows, scroll requests, pauses and failure
 * causes, all behind one mutex. Getters return copies, converting Text to UTF-8 where tests
 * compare strings. The run directory is kept in UTF-8 and converted on each read. TempDir makes
 * and removes a private folder; readFileOr reads a whole file.
 */
#include "support/recording_runtime.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/codepage.h"

namespace velmorin::testing {

RecordingRuntime::RecordingRuntime(std::string runDirectoryUtf8)
    : runDirectory_(std::move(runDirectoryUtf8)) {}

void RecordingRuntime::setLink(const Text& link) {
  std::lock_guard lock(mutex_);
  link_ = link;
}

void RecordingRuntime::setOriginalChecked(bool checked) {
  std::lock_guard lock(mutex_);
  originalChecked_ = checked;
}

Text RecordingRuntime::linkText() {
  std::lock_guard lock(mutex_);
  // Each read is counted, so a test can check how often the walk looked at the link.
  ++linkReads_;
  return link_;
}

bool RecordingRuntime::originalChecked() {
  std::lock_guard lock(mutex_);
  return originalChecked_;
}

int RecordingRuntime::appendRow() {
  std::lock_guard lock(mutex_);
  // Each new row has three empty cells; the returned index is the one setCell and cellText take.
  rows_.emplace_back(3);
  return static_cast<int>(rows_.size()) - 1;
}

void RecordingRuntime::setCell(int row, int column, const Text& text) {
  std::lock_guard lock(mutex_);
  // An out-of-range row or column, e.g. row -1 or column 3, is ignored rather than failing.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= 3) return;
  rows_[row][column] = text;
}

int RecordingRuntime::rowCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

void RecordingRuntime::scrollToRow(int row) {
  std::lock_guard lock(mutex_);
  scrolls_.push_back(row);
}

Text RecordingRuntime::cellText(int row, int column) {
  std::lock_guard lock(mutex_);
  // Out-of-range cells read as empty Text.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= 3) return {};
  return rows_[row][column];
}

void RecordingRuntime::pauseWithEvents(int ms) {
  std::lock_guard lock(mutex_);
  pauses_.push_back(ms);
}

// runDirectory_ is set only by the constructor, so no lock is taken.
Text RecordingRuntime::runDirectory() { return fromUtf8(runDirectory_); }

std::vector<std::vector<std::string>> RecordingRuntime::rows() const {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<std::string>> out;
  for (const auto& row : rows_) {
    std::vector<std::string> cells;
    // Cells are converted to UTF-8 so tests compare them as plain strings.
    for (const auto& cell : row) cells.push_back(toUtf8(cell));
    out.push_back(std::move(cells));
  }
  return out;
}

void RecordingRuntime::photoFailed(int row, const Text& cause) {
  std::lock_guard lock(mutex_);
  // A later failure on the same row replaces the earlier cause.
  causes_[row] = cause;
}

std::string RecordingRuntime::failureCause(int row) const {
  std::lock_guard lock(mutex_);
  const auto found = causes_.find(row);
  return found == causes_.end() ? std::string() : toUtf8(found->second);
}

std::vector<int> RecordingRuntime::pauses() const {
  std::lock_guard lock(mutex_);
  return pauses_;
}

std::vector<int> RecordingRuntime::scrolls() const {
  std::lock_guard lock(mutex_);
  return scrolls_;
}

void RecordingRuntime::listingPage(int page, int lastPage) {
  std::lock_guard lock(mutex_);
  listingPages_.emplace_back(page, lastPage);
}

std::vector<std::pair<int, int>> RecordingRuntime::listingPages() const {
  std::lock_guard lock(mutex_);
  return listingPages_;
}

int RecordingRuntime::linkReads() const {
  std::lock_guard lock(mutex_);
  return linkReads_;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmorin-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX with a unique name and creates the folder; pattern.data()
  // is writable in place.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Every filesystem call takes ec so the destructor never throws; a failure only leaves files
  // behind.
  std::error_code ec;
  // Read-only folders made by a test would stop the removal.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    if (entry.is_directory(ec))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// Opened in binary so bytes come back unchanged; an unopenable path returns missing, so an empty
// file and an absent one differ.
std::string readFileOr(const std::string& path, const std::string& missing) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return missing;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace velmorin::testing
