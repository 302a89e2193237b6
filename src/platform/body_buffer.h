#pragma once
// A response body as it arrives, held once: bounded by a cap, in one buffer reserved from
// a declared length (or the room of a spare buffer the caller keeps for it), or else in
// blocks gathered into one buffer when it is taken.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/text_types.h"

namespace velmorin {

class BodyBuffer {
 public:
  // spare: a buffer of an earlier body whose room a declared length may take (its bytes
  // are dropped), so a caller that asks for many bodies of a size allocates once.
  explicit BodyBuffer(std::size_t cap, Bytes* spare = nullptr) : cap_(cap), spare_(spare) {}

  // The answer declared `length` bytes as they will arrive (no content coding): room for
  // them is reserved once, so the buffer never grows by copying.
  void expect(std::uint64_t length);
  // False, keeping nothing more, when the body would pass the cap.
  bool append(const char* data, std::size_t size);
  std::size_t size() const { return size_; }
  // The whole body in one buffer; the blocks are freed as they are gathered, so the body
  // is never held twice. The buffer is empty afterwards.
  Bytes take();
  void clear();

 private:
  std::size_t cap_;
  Bytes* spare_;
  std::size_t size_ = 0;
  std::vector<Bytes> blocks_;  // one reserved block, or blocks of growing size
};

}  // namespace velmorin
