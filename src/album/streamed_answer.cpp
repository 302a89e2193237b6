/*
 * Writes an answer body to a file as it arrives, keeping its first 64 KiB in memory and feeding
 * each written chunk to a digest; body() serves the kept head, or the whole file through a
 * read-only shared memory map made on first need and dropped by restart or destruction. After a
 * failed write no later chunk reaches the file, though the head still fills.
 */
#include "album/streamed_answer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>

namespace velmorin {
namespace {

// Enough for every signature and for the look of a page or text in place of an image.
constexpr std::size_t kHeadBytes = std::size_t{64} * 1024;

}  // namespace

StreamedAnswer::StreamedAnswer(const std::filesystem::path& target)
    : file_(target.string()), failed_(!file_.opened()), error_(failed_ ? errno : 0) {}

StreamedAnswer::~StreamedAnswer() { unmap(); }

void StreamedAnswer::unmap() {
  if (mapped_ != nullptr) ::munmap(mapped_, mappedSize_);
  mapped_ = nullptr;
  mappedSize_ = 0;
}

bool StreamedAnswer::restart() {
  unmap();
  head_.clear();
  digest_.restart();
  errno = 0;
  failed_ = !file_.restart();
  error_ = failed_ ? errno : 0;
  return !failed_;
}

bool StreamedAnswer::write(const char* data, std::size_t size) {
  // Tops head_ up to kHeadBytes: with 60 KiB kept and a 10 KiB chunk, only 4 KiB more are kept.
  const std::size_t kept = std::min(size, kHeadBytes - std::min(kHeadBytes, head_.size()));
  head_.insert(head_.end(), data, data + kept);
  if (failed_) return false;
  errno = 0;
  failed_ = !file_.write(data, size);
  if (failed_)
    error_ = errno;
  else
    digest_.add(data, size);
  return !failed_;
}

ByteView StreamedAnswer::body(bool whole) {
  if (!whole || file_.size() <= head_.size()) return ByteView(head_.data(), head_.size());
  if (mapped_ == nullptr) {
    void* at = ::mmap(nullptr, file_.size(), PROT_READ, MAP_SHARED, file_.descriptor(), 0);
    if (at == MAP_FAILED) return ByteView();
    mapped_ = at;
    mappedSize_ = file_.size();
  }
  return ByteView(static_cast<const std::uint8_t*>(mapped_), mappedSize_);
}

}  // namespace velmorin
