#pragma once
// One velmorin-cli per photo folder: two runs saving into one folder would mix two albums
// under the same photo numbers.
#include <string>

#include "base/unique_fd.h"

namespace velmorin {

class PhotoFolderLock {
 public:
  PhotoFolderLock() = default;

  // Takes the lock on folder (a native path) until this object ends; the system releases it
  // when the process ends, however it ends. False, with the reason, when another process
  // holds it. A file system that cannot lock folders at all is not a reason to stop.
  bool take(const std::string& folder, std::string* error);

 private:
  UniqueFd fd_;
};

}  // namespace velmorin
