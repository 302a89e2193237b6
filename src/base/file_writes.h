#pragma once
// Writing to descriptors and files in the ways every writer of this program needs.
#include <cstddef>
#include <string_view>

namespace velmorin {

// Writes every byte to fd, carrying on after short writes and interruptions; false when a
// write fails.
bool writeAll(int fd, const void* data, std::size_t size);
inline bool writeAll(int fd, std::string_view bytes) {
  return writeAll(fd, bytes.data(), bytes.size());
}

// Flushes a folder's entries (a rename in it) to disk; nothing happens when the folder
// cannot be opened.
void syncFolder(const char* folder);

}  // namespace velmorin
