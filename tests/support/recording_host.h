#pragma once
// A walk host for tests: a link text, the photos' jobs and results kept in memory as the
// desktop program's rows, pauses recorded instead of waited, and a photo root of the test's
// choosing. Thread-safe.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "album/walk_host.h"

namespace velmorin::testing {

class RecordingHost : public WalkHost {
 public:
  // Photos go under root as the desktop program lays them out (flat).
  explicit RecordingHost(std::string rootUtf8);

  void setLink(const Text& link);

  Text link() override;
  std::filesystem::path photoFolder(WalkKind kind) override;
  void listingPage(int page, int lastPage) override;
  void albumCounted(int photos) override;
  void pageEnded(const std::string& address, const TransferOutcome& outcome) override;
  void photoStarted(const PhotoJob& job) override;
  void photoEnded(const PhotoJob& job, const PhotoResult& result) override;
  void pause(int ms) override;

  // One row per photo as the desktop program's list shows it: number, address, status
  // words (UTF-8); the status stays "" until the photo's result came.
  std::vector<std::vector<std::string>> rows() const;
  // The jobs and results in the order they came.
  std::vector<PhotoJob> jobs() const;
  std::vector<PhotoResult> results() const;
  // The cause of the row's failure (UTF-8), "" when it gave none.
  std::string failureCause(int row) const;
  std::vector<int> pauses() const;
  int linkReads() const;
  int albumCount() const;  // -1 until the originals walk told it
  // The album's pages the walk asked, as {address, outcome}, in order.
  std::vector<std::pair<std::string, TransferOutcome>> pages() const;
  // The listing pages the previews walk announced, as {page, lastPage}.
  std::vector<std::pair<int, int>> listingPages() const;

 private:
  mutable std::mutex mutex_;
  Text link_;
  std::string root_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<PhotoJob> jobs_;
  std::vector<PhotoResult> results_;
  std::map<int, std::string> causes_;
  std::vector<int> pauses_;
  int linkReads_ = 0;
  int albumCount_ = -1;
  std::vector<std::pair<int, int>> listingPages_;
  std::vector<std::pair<std::string, TransferOutcome>> pages_;
};

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The whole content of a file, or std::nullopt-like empty marker "<missing>" when absent.
std::string readFileOr(const std::string& path, const std::string& missing = "<missing>");

}  // namespace velmorin::testing
