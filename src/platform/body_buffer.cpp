/*
 * Collects a body under a byte cap. expect reserves one block for a declared length, or reuses the
 * spare's room. append fills the last block and opens larger ones as blocks fill. take hands
 * everything back in one buffer and resets the buffer.
 */
#include "platform/body_buffer.h"

#include <algorithm>
#include <utility>

namespace velmorin {
namespace {

constexpr std::size_t kFirstBlock = std::size_t{16} * 1024;
constexpr std::size_t kLargestBlock = std::size_t{1024} * 1024;

}  // namespace

void BodyBuffer::expect(std::uint64_t length) {
  // Acts only before any byte has arrived, and only for a non-zero length within the cap.
  if (size_ != 0 || length == 0 || length > cap_) return;
  blocks_.clear();
  if (spare_ != nullptr && spare_->capacity() >= length) {
    blocks_.push_back(std::move(*spare_));
    blocks_.back().clear();  // keeps its room; the pages were touched once already
    return;
  }
  blocks_.emplace_back().reserve(static_cast<std::size_t>(length));
}

bool BodyBuffer::append(const char* data, std::size_t size) {
  // Written as a subtraction so the check cannot overflow; size_ never passes cap_.
  if (size > cap_ - size_) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  size_ += size;
  while (size > 0) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      // Growing blocks: small bodies take one small block, large ones few allocations.
      const std::size_t last = blocks_.empty() ? 0 : blocks_.back().capacity();
      // Example: with no block yet, clamp(0, 16 KiB, 1 MiB) reserves 16 KiB; a full 16 KiB block
      // leads to 32 KiB next, and the doubling stops at 1 MiB.
      blocks_.emplace_back().reserve(std::clamp(last * 2, kFirstBlock, kLargestBlock));
    }
    Bytes& block = blocks_.back();
    const std::size_t n = std::min(size, block.capacity() - block.size());
    block.insert(block.end(), bytes, bytes + n);
    bytes += n;
    size -= n;
  }
  return true;
}

Bytes BodyBuffer::take() {
  Bytes whole;
  if (blocks_.size() == 1) {
    // A single block, reserved or grown, is moved out without copying.
    whole = std::move(blocks_.front());
  } else if (!blocks_.empty()) {
    whole.reserve(size_);
    for (Bytes& block : blocks_) {
      whole.insert(whole.end(), block.begin(), block.end());
      Bytes().swap(block);
    }
  }
  clear();
  return whole;
}

void BodyBuffer::clear() {
  blocks_.clear();
  size_ = 0;
}

}  // namespace velmorin
