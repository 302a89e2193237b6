#include "album/archive/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmorin {

PhotoFolderLock::~PhotoFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool PhotoFolderLock::take(const std::string& folder, std::string* error) {
  // The folder itself is locked, so nothing is left behind in it.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return true;
  }
  const int cause = errno;
  ::close(fd);
  if (cause != EWOULDBLOCK) return true;
  *error = "another velmorin-cli is saving photos into " + folder +
           "; wait until it has ended, or choose another --dest";
  return false;
}

}  // namespace velmorin
