/*
 * Reads, locks and rewrites the cookie store file. readCookieFile tells a missing file (nothing to
 * keep) apart from one that exists but is unusable, and gives the reason. CookieFileLock holds an
 * exclusive flock on path + ".lock" for its whole life. replaceCookieFile runs under that lock: it
 * sweeps leftover temporary copies out of the folder, then replaces the file.
 */
#include "platform/cookie_store_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/photo_files.h"

namespace velmorin {
namespace {

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// What mkstemp makes of path + ".XXXXXX".
bool isTemporaryCopy(const std::string& name, const std::string& storeName) {
  // Matches storeName + "." + six letters or digits: for "cookies.txt" (11 characters), only
  // 18-character names such as "cookies.txt.a1B2c3" pass.
  if (name.size() != storeName.size() + 7 || name.compare(0, storeName.size(), storeName) != 0 ||
      name[storeName.size()] != '.')
    return false;
  for (size_t i = storeName.size() + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

void removeTemporaryCopies(const std::string& path) {
  const std::string storeName = path.substr(path.rfind('/') + 1);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folderOf(path), ec), end; !ec && it != end;
       it.increment(ec))
    if (isTemporaryCopy(it->path().filename().string(), storeName)) ::unlink(it->path().c_str());
}

}  // namespace

CookieFileRead readCookieFile(const std::string& path) {
  CookieFileRead file;
  // Non-blocking, so that a FIFO in its place cannot hold the program.
  const UniqueFd opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int fd = opened.get();
  // Only a missing file counts as absent; every other failure below leaves exists true and usable
  // false.
  if (fd < 0 && errno == ENOENT) return file;
  file.exists = true;
  file.usable = false;
  if (fd < 0) {
    file.problem = path + " cannot be read: " + std::strerror(errno);
    return file;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    file.problem = path + " is not a regular file";
  } else if (static_cast<std::size_t>(info.st_size) > kMaxCookieFileBytes) {
    file.problem = path + " is larger than 16 MiB";
  } else {
    // Reads one byte beyond the size fstat gave, so a file that grew since then shows up: size 100
    // reads into 101 bytes, and receiving all 101 marks the file unusable.
    file.text.resize(static_cast<std::size_t>(info.st_size) + 1);
    size_t got = 0;
    for (ssize_t n = 0; got < file.text.size(); got += static_cast<size_t>(n)) {
      n = ::read(fd, file.text.data() + got, file.text.size() - got);
      if (n < 0 && errno == EINTR)
        n = 0;
      else if (n <= 0)
        break;
    }
    file.usable = got <= static_cast<std::size_t>(info.st_size);  // grown while read: too big
    file.text.resize(got);
    if (!file.usable) file.problem = path + " changed while it was read";
  }
  if (!file.usable) file.text.clear();
  return file;
}

CookieFileLock::CookieFileLock(const std::string& path) {
  const std::string folder = folderOf(path);
  // Makes each ancestor and then the folder itself: "/a/b/c" gives "/a", "/a/b" and "/a/b/c";
  // failures such as an existing folder are ignored.
  for (size_t slash = 1; slash != std::string::npos; slash = folder.find('/', slash + 1))
    ::mkdir(folder.substr(0, slash).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  fd_.reset(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd_.valid()) return;
  // Blocks until the lock is held exclusively; an interruption retries, and any other error drops
  // the descriptor so held() is false.
  while (::flock(fd_.get(), LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    fd_.reset();
    return;
  }
}

bool replaceCookieFile(const std::string& path, const std::string& text) {
  removeTemporaryCopies(path);
  removeStaleTemporaryPhotos(folderOf(path));
  return replaceFile(path, text, 0600);
}

}  // namespace velmorin
