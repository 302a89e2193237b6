#include "platform/photo_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "base/file_writes.h"
#include "base/unique_fd.h"

namespace velmorin {
namespace {

// A temporary name: kTemporaryPrefix, the photo's name, kTagSeparator, the tag, the suffix.
constexpr char kTemporaryPrefix = '.';
constexpr char kTagSeparator = '.';
constexpr std::string_view kTemporarySuffix = ".part";

// The temporary names this process has given and not yet renamed or removed. The mutex also
// orders naming and renaming against stopPhotoWrites.
std::mutex& namingMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::string>& namedTemporaries() {
  static std::set<std::string> names;
  return names;
}

std::atomic<TemporaryPhotoObserver> observer{nullptr};

std::string temporaryPath(const std::string& folder, const std::string& name) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return folder + "/" + temporaryPhotoName(name, rng() % 1000000000ULL);
}

// Gives the unnamed file fd a temporary name in folder; the name is remembered until
// forgetName. Empty when no name could be given.
std::string nameUnnamedFile(int fd, const std::string& folder, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  std::lock_guard naming(namingMutex());
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string temp = temporaryPath(folder, name);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      namedTemporaries().insert(temp);
      return temp;
    }
    if (errno != EEXIST) break;
  }
  return std::string();
}

// A named file opened exclusively, for file systems without unnamed files. Between its
// creation and the lock a cleaner could take it for stale: the window is a few
// instructions, and the writer then fails that photo instead of writing a wrong one.
int createNamedFile(const std::string& folder, const std::string& name, unsigned mode,
                    std::string* temp) {
  std::lock_guard naming(namingMutex());
  for (int attempt = 0; attempt < 8; ++attempt) {
    *temp = temporaryPath(folder, name);
    const int fd = ::open(temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      namedTemporaries().insert(*temp);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  temp->clear();
  return -1;
}

// Renames temp over target, or removes temp; either way temp is no longer ours.
bool renameOrDiscard(const std::string& temp, const std::string& target, bool ok) {
  std::lock_guard naming(namingMutex());
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    const int cause = errno;  // the rename's, for the writer's error()
    ::unlink(temp.c_str());
    errno = cause;
  }
  namedTemporaries().erase(temp);
  return ok;
}

}  // namespace

std::string temporaryPhotoName(std::string_view photoName, std::uint64_t tag) {
  std::string name(1, kTemporaryPrefix);
  name.append(photoName).append(1, kTagSeparator).append(std::to_string(tag));
  return name.append(kTemporarySuffix);
}

bool isTemporaryPhotoName(std::string_view name) {
  if (name.size() < 1 + 1 + 1 + 1 + kTemporarySuffix.size() || name[0] != kTemporaryPrefix ||
      !name.ends_with(kTemporarySuffix))
    return false;
  name.remove_suffix(kTemporarySuffix.size());
  const size_t dot = name.rfind(kTagSeparator);
  if (dot == std::string_view::npos || dot < 2 || dot + 1 == name.size()) return false;
  return name.find_first_not_of("0123456789", dot + 1) == std::string_view::npos;
}

bool writePhotoFile(const std::string& target, const Bytes& data) {
  return replaceFile(
      target, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), 0666);
}

bool replaceFile(const std::string& target, std::string_view bytes, unsigned mode) {
  PhotoFileWriter file(target, mode);
  return file.opened() && file.write(bytes.data(), bytes.size()) && file.commit();
}

PhotoFileWriter::PhotoFileWriter(std::string target, unsigned mode) : target_(std::move(target)) {
  const auto slash = target_.rfind('/');
  folder_ = slash == std::string::npos ? std::string(".") : target_.substr(0, slash);
  name_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // The lock is taken before the file has a name: no cleaner can ever see it unlocked.
  int fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  unnamed_ = fd >= 0;
  if (!unnamed_) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      noteError();
      return;
    }
    fd = createNamedFile(folder_, name_, mode, &temp_);
    if (fd < 0) {
      noteError();
      return;
    }
  }
  fd_.reset(fd);
  if (::flock(fd, LOCK_EX) != 0) {
    failed_ = true;
    noteError();
  }
}

void PhotoFileWriter::noteError() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void PhotoFileWriter::setTarget(std::string target) {
  const auto slash = target.rfind('/');
  name_ = slash == std::string::npos ? target : target.substr(slash + 1);
  target_ = std::move(target);
}

PhotoFileWriter::~PhotoFileWriter() { discard(); }

void PhotoFileWriter::discard() {
  if (!fd_.valid()) return;
  if (!temp_.empty()) renameOrDiscard(temp_, target_, false);
  fd_.reset();
}

bool PhotoFileWriter::restart() {
  if (!fd_.valid() || failed_) return false;
  failed_ = ::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0;
  if (failed_) noteError();
  size_ = 0;
  return !failed_;
}

bool PhotoFileWriter::write(const void* data, std::size_t size) {
  if (!fd_.valid() || failed_) return false;
  errno = 0;
  failed_ = !writeAll(fd_.get(), std::string_view(static_cast<const char*>(data), size));
  if (failed_) noteError();
  if (!failed_) size_ += size;
  return !failed_;
}

bool PhotoFileWriter::commit() {
  if (!fd_.valid()) return false;
  UniqueFd file = std::move(fd_);
  bool ok = !failed_ && ::fsync(file.get()) == 0;
  if (!failed_ && !ok) noteError();
  if (unnamed_) {
    if (!ok) return false;  // nothing on disk has a name yet
    temp_ = nameUnnamedFile(file.get(), folder_, name_);
    if (temp_.empty()) {
      noteError();
      return false;
    }
  }
  if (TemporaryPhotoObserver seen = observer.load(); seen != nullptr && ok) seen(temp_);
  const bool wasOk = ok;
  ok = renameOrDiscard(temp_, target_, ok);
  if (wasOk && !ok) noteError();
  temp_.clear();
  // Closing releases the lock; the file now has the photo's name or none.
  const bool closed = file.close();
  if (ok && !closed) noteError();
  ok = closed && ok;
  // The new name reaches the disk too. The photo is in place whatever this answers (a folder
  // without read permission cannot be opened for it), so the outcome stays as it is.
  if (ok) syncFolder(folder_.c_str());
  return ok;
}

void removeStaleTemporaryPhotos(const std::string& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!isTemporaryPhotoName(it->path().filename().string())) continue;
    const std::string path = it->path().string();
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {
    }, named{};
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    // A writer holds its lock from before the file had a name until after its rename.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev)
      ::unlink(path.c_str());
  }
}

void stopPhotoWrites() {
  namingMutex().lock();  // never unlocked: the process ends without another rename
  for (const std::string& temp : namedTemporaries()) ::unlink(temp.c_str());
  namedTemporaries().clear();
}

void setTemporaryPhotoObserver(TemporaryPhotoObserver seen) { observer.store(seen); }

}  // namespace velmorin
