/*
 * Helpers for writing to POSIX descriptors: writeAll repeats write until every byte is out, and
 * syncFolder fsyncs a directory so its entries reach the disk.
 */
#include "base/file_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

namespace velmorin {

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero return counts as a failure too, so a descriptor that takes no bytes cannot keep the
    // loop spinning.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void syncFolder(const char* folder) {
  const UniqueFd dir(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace velmorin
