#pragma once
// One velmorin-cli per photo folder: two runs saving into one folder would mix two albums
// under the same photo numbers.
#include <string>

namespace velmorin {

// Takes this process's lock on folder (a native path) for the rest of its life; the system
// releases it when the process ends, however it ends. False, with the reason, when another
// process holds it. A file system that cannot lock folders at all is not a reason to stop.
bool lockPhotoFolder(const std::string& folder, std::string* error);

}  // namespace velmorin
