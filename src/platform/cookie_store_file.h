#pragma once
// The file of the per-user cookie store and of any cookies.txt: reading it with the checks
// that keep a login we cannot read from being replaced, the lock every writer of the store
// takes, and the rewrite by temporary file and rename.
#include <cstddef>
#include <string>

#include "base/unique_fd.h"

namespace velmorin {

inline constexpr std::size_t kMaxCookieFileBytes = 16 << 20;

struct CookieFileRead {
  bool exists = false;  // false: there is no file (nothing to keep)
  bool usable = true;   // false: it exists but cannot be read, is not a regular file or is
                        // larger than kMaxCookieFileBytes; such a file must never be replaced
  std::string problem;  // why not usable, e.g. "/x/cookies.txt is not a regular file"
  std::string text;     // the whole file, when usable
};
CookieFileRead readCookieFile(const std::string& path);

// The advisory lock of the store at path (a lock file beside it), held for this object's
// life. Taking it makes the folder (mode 0700) when it is missing.
class CookieFileLock {
 public:
  explicit CookieFileLock(const std::string& path);
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

// Under the lock: removes the temporary copies that writers killed during a rewrite left
// (path + "." + six characters from earlier versions, and those of replaceFile), then
// replaces the file at path with text (mode 0600) through replaceFile (photo_files.h). False
// when the file could not be replaced; it is then as it was.
bool replaceCookieFile(const std::string& path, const std::string& text);

}  // namespace velmorin
