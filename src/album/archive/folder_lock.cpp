/*
 * Takes an exclusive, non-blocking flock on the photo folder's own descriptor and keeps that
 * descriptor in fd_, so the lock lasts as long as the object.
 */
#include "album/archive/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace velmorin {

bool PhotoFolderLock::take(const std::string& folder, std::string* error) {
  // The folder itself is locked, so nothing is left behind in it.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    *error = "cannot open " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
    fd_ = std::move(fd);
    return true;
  }
  const int cause = errno;
  // Only EWOULDBLOCK means another holder; any other flock error lets the run go on without a
  // lock.
  if (cause != EWOULDBLOCK) return true;
  *error = "another velmorin-cli is saving photos into " + folder +
           "; wait until it has ended, or choose another --dest";
  return false;
}

}  // namespace velmorin
