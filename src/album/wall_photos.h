#pragma once
// The files of the photo wall walk: each picture (and live photo video) as "<pid>.<ext>" in
// the walk's folder, asked with the Referer the image hosts want, judged and written as the
// album walks write their photos, with a record row that names the picture id. The record
// numbers continue after the highest one it holds, so a wall that grows at its front keeps
// every earlier row.
#include <chrono>
#include <optional>
#include <string>

#include "album/save_photo.h"

namespace velmorin {

struct WallFile {
  std::string pid;
  std::string address;    // UTF-8, the image or video to ask
  std::string extension;  // "jpg", "gif", "mov", ...; "" when the image's signature must tell
  bool video = false;
  std::optional<std::chrono::sys_seconds> postTime{};  // the file's time when known
};

class WallSaver {
 public:
  explicit WallSaver(WalkTarget walk);

  // Saves (or, under the walk's keep rule, keeps) one file and tells the host. The status
  // the host heard.
  PhotoStatus save(const WallFile& file);

  const WalkTarget& walk() const { return walk_; }

 private:
  // Whether the record vouches for file's image in the folder: its row number and path.
  bool recorded(const WallFile& file, int* number, std::filesystem::path* path) const;

  WalkTarget walk_;
  int next_ = 1;
};

// "<pid>.<ext>" for the image signature of body: jpg, png, gif, webp, bmp, heic; "jpg" for
// none.
std::string extensionOfImage(const Bytes& body);

}  // namespace velmorin
