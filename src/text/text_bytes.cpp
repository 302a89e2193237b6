// Byte buffers and their conversion to and from texts.
#include <algorithm>
#include <cstring>

#include "text/text_ops.h"

namespace velmorin {

// No comment needed here; the count is the byte count of the buffer.
int bytesLength(const Bytes& b) { return static_cast<int>(b.size()); }

Bytes bytesLeft(const Bytes& b, int n) {
  if (n <= 0) return Bytes();
  // The count is clamped to the buffer size, so n = 10 on a 4-byte buffer copies all 4 bytes.
  return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(
                                          std::min(static_cast<std::size_t>(n), b.size())));
}

Bytes joinBytes(std::initializer_list<Bytes> parts) {
  std::size_t total = 0;
  for (const Bytes& p : parts) total += p.size();
  Bytes out;
  // Reserving the summed size first lets the inserts below run without reallocating.
  out.reserve(total);
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes blankBytes(int n) { return n <= 0 ? Bytes() : Bytes(static_cast<std::size_t>(n), 0); }

Bytes textToBytes(const Text& t) { return Bytes(t.bytes().begin(), t.bytes().end()); }

Text bytesToText(const Bytes& b) {
  if (b.empty()) return Text();
  // The text stops at the first zero byte and drops what follows, so {0x41, 0x00, 0x42} gives "A";
  // without a zero byte the whole buffer is taken.
  const void* zero = std::memchr(b.data(), 0, b.size());
  std::size_t len = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) -
                                                    b.data())
                         : b.size();
  return Text::fromBytes(std::string(reinterpret_cast<const char*>(b.data()), len));
}

}  // namespace velmorin
