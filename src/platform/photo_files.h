#pragma once
// Photo files on disk. A photo is written into an unnamed file in its folder, flushed, given
// a temporary name and renamed over the photo's name, so that no half-written photo ever
// exists under a photo's name. A temporary file is locked by its writer before it has a name,
// so a walk that starts in the folder can tell the file of a live walk from one a killed walk
// left behind, and removes only the latter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_types.h"
#include "base/unique_fd.h"

namespace velmorin {

// Replaces the file at target (a native path) with bytes, the program's one atomic replace
// (photos and the cookie store): the new file gets the permission bits mode (less the
// umask). True once the file is in place, flushed to disk before its rename (and the folder
// after it, when it can be opened); on failure an earlier file of that name is left as it
// was and no temporary file stays behind.
bool replaceFile(const std::string& target, std::string_view bytes, unsigned mode);
// replaceFile for a photo (mode 0666).
bool writePhotoFile(const std::string& target, const Bytes& data);

// A photo written piece by piece as it arrives and put in place as writePhotoFile puts one:
// an unnamed, locked file in the target's folder (a named temporary one where the file
// system has no unnamed files), named and renamed over the target by commit. Destroyed
// without a commit, it leaves nothing behind.
class PhotoFileWriter {
 public:
  explicit PhotoFileWriter(std::string target, unsigned mode = 0666);
  ~PhotoFileWriter();
  PhotoFileWriter(const PhotoFileWriter&) = delete;
  PhotoFileWriter& operator=(const PhotoFileWriter&) = delete;

  bool opened() const { return fd_.valid(); }
  // The errno of the first step that failed (opening, writing, flushing, naming, renaming);
  // 0 while none has.
  int error() const { return error_; }
  // Drops what was written.
  bool restart();
  bool write(const void* data, std::size_t size);
  std::uint64_t size() const { return size_; }
  // Another name in the same folder for commit to give the file.
  void setTarget(std::string target);
  // The open file, readable, for a look at what was written.
  int descriptor() const { return fd_.get(); }
  // Flushes the file and renames it over the target; true once it is in place. The writer
  // is spent either way.
  bool commit();

 private:
  void discard();
  // Keeps errno (or EIO when a step failed without one) as the first failure's cause.
  void noteError();

  std::string target_, folder_, name_, temp_;
  UniqueFd fd_;
  bool unnamed_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::uint64_t size_ = 0;
};

// The temporary name writePhotoFile gives the file of photoName while it writes it:
// "." + photoName + "." + tag in decimal digits + ".part" (hidden, and never a photo's name).
std::string temporaryPhotoName(std::string_view photoName, std::uint64_t tag);
// Whether a file name is one temporaryPhotoName gives (for some photo name and tag).
bool isTemporaryPhotoName(std::string_view name);

// Removes the temporary photo files in folder (a native path) that no running writer holds:
// those of walks that were killed. A walk calls it when it starts saving into folder.
void removeStaleTemporaryPhotos(const std::string& folder);

// For a front end about to end the process (Ctrl-C, End): removes the temporary photo files
// this process has named and not yet renamed (never another program's), and holds every photo
// write of this process at its next step until the process is gone. Does not return control
// of photo writing: call it only right before the process ends.
void stopPhotoWrites();

// Test seam: called with the temporary file's path while it exists under its temporary name,
// between naming and rename (nullptr: nothing is called). Lets a test stop a writer there.
using TemporaryPhotoObserver = void (*)(const std::string& temporaryPath);
void setTemporaryPhotoObserver(TemporaryPhotoObserver observer);

}  // namespace velmorin
