#pragma once
// The files of the photo wall walk: each picture (and live photo video) as "<pid>.<ext>" in
// the walk's folder, asked with the Referer the image hosts want, judged and written as the
// album walks write their photos, with a record row that names the picture id and its post.
// The record numbers continue after the highest one it holds, so a wall that grows at its
// front keeps every earlier row. A file is placed, recorded and told to the host in one photo
// write turn (photoWriteTurn), so that a front end ending the process finds each picture
// either whole and told or not there at all; once the host says the walk stopped (a full
// disk) no further picture is asked.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "album/image_format.h"
#include "album/save_photo.h"
#include "album/streamed_answer.h"

namespace velmorin {

struct WallFile {
  std::string pid;
  std::string address;    // UTF-8, the image or video to ask
  std::string extension;  // "jpg", "gif", "mov", ...; "" when the image's signature must tell
  bool video = false;
  std::string mid{};                                   // the post's id; "" when not named
  std::optional<std::chrono::sys_seconds> postTime{};  // the file's time when known
};

class WallSaver {
 public:
  // connections: images fetched at once, each on a thread of its own that tells the host
  // of its photos; 1 fetches each image on the calling thread before save returns.
  explicit WallSaver(WalkTarget walk, int connections = 1);
  // Waits for every image still being fetched.
  ~WallSaver();
  WallSaver(const WallSaver&) = delete;
  WallSaver& operator=(const WallSaver&) = delete;

  // Keeps one file when the walk's keep rule and the record allow (and tells the host at
  // once), else saves it (on a fetching thread when there are several). True when kept.
  // Nothing is done once the host says the walk stopped.
  bool save(const WallFile& file);

  const WalkTarget& walk() const { return walk_; }

 private:
  // Whether the record vouches for file's image in the folder: its row number and path.
  bool recorded(const WallFile& file, int* number, std::filesystem::path* path);
  void fetch(PhotoJob job, const WallFile& file);
  // Judges the answer fetch got and saves it, with its record row, or fails the photo.
  void finish(PhotoJob job, const WallFile& file, const TransferOutcome& transfer,
              StreamedAnswer& answer, ByteView body);
  void work();  // a fetching thread

  WalkTarget walk_;
  int next_ = 1;
  std::mutex recordMutex_;  // the record is one connection, used by one thread at a time
  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<std::pair<PhotoJob, WallFile>> queue_;
  bool closing_ = false;
  std::vector<std::thread> fetchers_;
};

// "<pid>.<ext>" for the image signature of body: jpg, png, gif, webp, bmp, heic; "jpg" for
// none.
std::string extensionOfImage(const Bytes& body);
std::string extensionOfImage(ByteView body);

// A post time as the record and the report hold it: "2025-10-17T09:15:11Z" (UTC).
std::string postTimeText(std::chrono::sys_seconds time);

}  // namespace velmorin
