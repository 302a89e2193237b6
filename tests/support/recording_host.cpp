/*
 * Implements a WalkHost that keeps every callback in memory under one mutex instead of showing or
 * waiting: link reads are counted, pauses listed, and started photos become three-cell rows whose
 * status fills in when the result arrives. Photo folders are derived from the root and the current
 * link in the flat layout. TempDir makes and removes a private folder, and readFileOr reads a
 * whole file.
 */
#include "support/recording_host.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "album/archive/owner_folder.h"
#include "base/codepage.h"

namespace velmorin::testing {

RecordingHost::RecordingHost(std::string rootUtf8) : root_(std::move(rootUtf8)) {}

void RecordingHost::setLink(const Text& link) {
  std::lock_guard lock(mutex_);
  link_ = link;
}

Text RecordingHost::link() {
  std::lock_guard lock(mutex_);
  ++linkReads_;
  return link_;
}

std::filesystem::path RecordingHost::photoFolder(WalkKind kind) {
  std::lock_guard lock(mutex_);
  // Uses link_ directly under the lock, so the folder follows the latest setLink without counting
  // as a link read.
  return albumFolders(root_, link_, FolderLayout::flat).of(kind);
}

void RecordingHost::listingPage(int page, int lastPage) {
  std::lock_guard lock(mutex_);
  listingPages_.emplace_back(page, lastPage);
}

void RecordingHost::albumCounted(int photos) {
  std::lock_guard lock(mutex_);
  albumCount_ = photos;
}

void RecordingHost::photoStarted(const PhotoJob& job) {
  std::lock_guard lock(mutex_);
  // Row and job share an index, which photoEnded relies on to find the row to update.
  rows_.push_back({std::to_string(job.number), job.address, ""});
  jobs_.push_back(job);
}

void RecordingHost::photoEnded(const PhotoJob& job, const PhotoResult& result) {
  std::lock_guard lock(mutex_);
  results_.push_back(result);
  // The row of this job: the latest one started with its number and address.
  for (int row = static_cast<int>(jobs_.size()) - 1; row >= 0; --row) {
    if (jobs_[row].number != job.number || jobs_[row].address != job.address) continue;
    rows_[row][2] = toUtf8(photoStatusText(result.status));
    // Causes are keyed by row index and only failed results store one; a later failure on the same
    // row replaces the cause.
    if (result.status == PhotoStatus::failed) causes_[row] = result.cause;
    return;
  }
}

void RecordingHost::pause(int ms) {
  std::lock_guard lock(mutex_);
  pauses_.push_back(ms);
}

std::vector<std::vector<std::string>> RecordingHost::rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

std::vector<PhotoJob> RecordingHost::jobs() const {
  std::lock_guard lock(mutex_);
  return jobs_;
}

std::vector<PhotoResult> RecordingHost::results() const {
  std::lock_guard lock(mutex_);
  return results_;
}

std::string RecordingHost::failureCause(int row) const {
  std::lock_guard lock(mutex_);
  const auto found = causes_.find(row);
  return found == causes_.end() ? std::string() : found->second;
}

std::vector<int> RecordingHost::pauses() const {
  std::lock_guard lock(mutex_);
  return pauses_;
}

int RecordingHost::linkReads() const {
  std::lock_guard lock(mutex_);
  return linkReads_;
}

void RecordingHost::pageEnded(const std::string& address, const TransferOutcome& outcome) {
  std::lock_guard lock(mutex_);
  pages_.emplace_back(address, outcome);
}

std::vector<std::pair<std::string, TransferOutcome>> RecordingHost::pages() const {
  std::lock_guard lock(mutex_);
  return pages_;
}

int RecordingHost::albumCount() const {
  std::lock_guard lock(mutex_);
  return albumCount_;
}

std::vector<std::pair<int, int>> RecordingHost::listingPages() const {
  std::lock_guard lock(mutex_);
  return listingPages_;
}

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX with a unique name and creates the folder; pattern.data()
  // is writable in place.
  std::string pattern = (std::filesystem::temp_directory_path() / "velmorin-test-XXXXXX").string();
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
