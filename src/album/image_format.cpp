#include "album/image_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace velmorin {
namespace {

bool startsWith(ByteView body, std::string_view prefix, size_t at = 0) {
  return body.size() >= at + prefix.size() &&
         std::memcmp(body.data() + at, prefix.data(), prefix.size()) == 0;
}

std::uint32_t bigEndian32(ByteView b, size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

std::uint32_t littleEndian32(ByteView b, size_t at) {
  return std::uint32_t{b[at + 3]} << 24 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 1]} << 8 | b[at];
}

bool isHeifBrand(ByteView body, size_t at) {
  static constexpr std::array<std::string_view, 10> brands = {
      "avif", "avis", "heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
  return std::any_of(brands.begin(), brands.end(),
                     [&](std::string_view brand) { return startsWith(body, brand, at); });
}

bool pngEnds(ByteView body) {
  size_t at = 8;
  while (at + 12 <= body.size()) {
    const std::uint64_t end = at + 12ull + bigEndian32(body, at);
    if (end > body.size()) return false;
    if (startsWith(body, "IEND", at + 4)) return end == at + 12 && end == body.size();
    at = static_cast<size_t>(end);
  }
  return false;
}

// Skips a chain of GIF data sub-blocks (length byte, data) up to its zero terminator.
bool skipGifSubBlocks(ByteView body, size_t& at) {
  while (at < body.size()) {
    const size_t length = body[at++];
    if (length == 0) return true;
    at += length;
  }
  return false;
}

size_t gifColorTableSize(std::uint8_t packed) {
  return (packed & 0x80) ? 3u * (2u << (packed & 7)) : 0;
}

bool gifEnds(ByteView body) {
  if (body.size() < 13) return false;
  size_t at = 13 + gifColorTableSize(body[10]);
  while (at < body.size()) {
    switch (body[at]) {
      case 0x3B:  // trailer
        return at + 1 == body.size();
      case 0x21:  // extension: introducer, label, sub-blocks
        at += 2;
        if (!skipGifSubBlocks(body, at)) return false;
        break;
      case 0x2C:  // image: descriptor, local colour table, LZW code size, sub-blocks
        if (at + 10 > body.size()) return false;
        at += 10 + gifColorTableSize(body[at + 9]) + 1;
        if (!skipGifSubBlocks(body, at)) return false;
        break;
      default: return false;
    }
  }
  return false;
}

// ISO base media boxes (AVIF, HEIF) follow one another up to the end of the file. Box
// sizes alone cannot tell a body cut between two boxes from a whole one, so the boxes an
// image cannot do without (its metadata and its media data) must have arrived as well.
bool boxesEnd(ByteView body) {
  size_t at = 0;
  bool meta = false, media = false;
  while (at + 8 <= body.size()) {
    std::uint64_t size = bigEndian32(body, at);
    if (size == 1) {
      if (at + 16 > body.size()) return false;
      size = std::uint64_t{bigEndian32(body, at + 8)} << 32 | bigEndian32(body, at + 12);
      if (size < 16) return false;
    } else if (size < 8) {
      return false;  // 0 means "up to the end of the file": no end of its own to check
    }
    if (size > body.size() - at) return false;
    meta = meta || startsWith(body, "meta", at + 4);
    media = media || startsWith(body, "mdat", at + 4);
    at += static_cast<size_t>(size);
    if (at == body.size()) return meta && media;
  }
  return false;
}

// A body of which only the first and the last bytes are at hand.
class PartlySeen {
 public:
  PartlySeen(ByteView head, ByteView tail, std::uint64_t size)
      : head_(head), tail_(tail), size_(size) {}
  std::uint64_t size() const { return size_; }
  // The count bytes at offset at, when all of them lie in head or in tail.
  std::optional<ByteView> bytes(std::uint64_t at, std::size_t count) const {
    if (count > size_ || at > size_ - count) return std::nullopt;
    if (at + count <= head_.size()) return head_.subspan(static_cast<size_t>(at), count);
    const std::uint64_t tailStart = size_ - tail_.size();
    if (at >= tailStart) return tail_.subspan(static_cast<size_t>(at - tailStart), count);
    return std::nullopt;
  }

 private:
  ByteView head_, tail_;
  std::uint64_t size_;
};

// boxesEnd over a body partly seen: true only when a box runs past the end, a box header is
// broken, or the boxes end without the metadata or the media data.
bool boxesSeenMissing(const PartlySeen& body) {
  std::uint64_t at = 0;
  bool meta = false, media = false;
  while (at < body.size()) {
    if (at + 8 > body.size()) return true;
    auto header = body.bytes(at, 8);
    if (!header) return false;  // between head and tail: nothing to tell
    std::uint64_t size = bigEndian32(*header, 0);
    if (size == 1) {
      if (at + 16 > body.size()) return true;
      header = body.bytes(at, 16);
      if (!header) return false;
      size = std::uint64_t{bigEndian32(*header, 8)} << 32 | bigEndian32(*header, 12);
      if (size < 16) return true;
    } else if (size < 8) {
      return true;
    }
    if (size > body.size() - at) return true;
    meta = meta || startsWith(*header, "meta", 4);
    media = media || startsWith(*header, "mdat", 4);
    at += size;
  }
  return !(meta && media);
}

bool isTextByte(std::uint8_t c) {
  return c >= 0x20 ? c != 0x7F : (c == '\t' || c == '\n' || c == '\r' || c == '\f');
}

}  // namespace

ImageFormat imageSignature(ByteView body) {
  if (startsWith(body, "\xFF\xD8\xFF")) return ImageFormat::jpeg;
  if (startsWith(body, "\x89PNG\r\n\x1A\n")) return ImageFormat::png;
  if (startsWith(body, "GIF87a") || startsWith(body, "GIF89a")) return ImageFormat::gif;
  if (startsWith(body, "RIFF") && startsWith(body, "WEBP", 8)) return ImageFormat::webp;
  if (startsWith(body, "BM") && body.size() >= 18) {
    // "BM" alone would take any text beginning so; the info header sizes are few.
    static constexpr std::array<std::uint32_t, 7> headerSizes = {12, 40, 52, 56, 64, 108, 124};
    const std::uint32_t header = littleEndian32(body, 14);
    if (std::find(headerSizes.begin(), headerSizes.end(), header) != headerSizes.end())
      return ImageFormat::bmp;
  }
  if (body.size() >= 16 && startsWith(body, "ftyp", 4) && isHeifBrand(body, 8)) {
    // A file-type box lists a few brands: it is small and made of 4-byte words.
    const std::uint32_t size = bigEndian32(body, 0);
    if (size >= 16 && size <= 4096 && size % 4 == 0) return ImageFormat::heif;
  }
  return ImageFormat::none;
}

bool endsAtFormatEnd(ImageFormat format, ByteView body) {
  switch (format) {
    case ImageFormat::jpeg:
      return body.size() >= 5 && body[body.size() - 2] == 0xFF && body.back() == 0xD9;
    case ImageFormat::png: return pngEnds(body);
    case ImageFormat::gif: return gifEnds(body);
    case ImageFormat::webp:
      return body.size() >= 12 && littleEndian32(body, 4) + 8ull == body.size();
    case ImageFormat::bmp: return body.size() >= 6 && littleEndian32(body, 2) == body.size();
    case ImageFormat::heif: return boxesEnd(body);
    case ImageFormat::none: break;
  }
  return false;
}

bool endSeenMissing(ImageFormat format, ByteView head, ByteView tail, std::uint64_t size) {
  if (format == ImageFormat::none) return false;
  if (head.size() >= size) return !endsAtFormatEnd(format, head.first(static_cast<size_t>(size)));
  const PartlySeen body(head, tail, size);
  switch (format) {
    case ImageFormat::jpeg: {
      const auto last = body.bytes(size - 2, 2);
      return last && !((*last)[0] == 0xFF && (*last)[1] == 0xD9);
    }
    case ImageFormat::gif: {
      const auto last = body.bytes(size - 1, 1);
      return last && (*last)[0] != 0x3B;
    }
    case ImageFormat::png: {
      // The IEND chunk: an empty length, its type, and its CRC (not checked, as pngEnds).
      const auto last = body.bytes(size - 12, 8);
      return last && !startsWith(*last, std::string_view("\0\0\0\0IEND", 8));
    }
    case ImageFormat::webp: return head.size() < 12 || littleEndian32(head, 4) + 8ull != size;
    case ImageFormat::bmp: return head.size() < 6 || littleEndian32(head, 2) != size;
    case ImageFormat::heif: return boxesSeenMissing(body);
    case ImageFormat::none: break;
  }
  return false;
}

const char* nonImageKind(ByteView body) {
  if (body.empty()) return "empty";
  // Compressed data first: its bytes say nothing about what it holds.
  static constexpr std::array<std::string_view, 6> packed = {"\x1F\x8B",
                                                             "BZh",
                                                             "\xFD"
                                                             "7zXZ",
                                                             "\x28\xB5\x2F\xFD",
                                                             "PK\x03\x04",
                                                             "7z\xBC\xAF\x27\x1C"};
  for (std::string_view magic : packed)
    if (startsWith(body, magic)) return "compressed data";
  if (body.size() >= 2 && (body[0] & 0x0F) == 8 && (body[0] << 8 | body[1]) % 31 == 0)
    return "compressed data";  // a zlib stream header

  size_t at = startsWith(body, "\xEF\xBB\xBF") ? 3 : 0;
  while (at < body.size() &&
         (body[at] == ' ' || body[at] == '\t' || body[at] == '\r' || body[at] == '\n'))
    ++at;
  if (at < body.size()) {
    const std::uint8_t first = body[at];
    if (first == '<') return startsWith(body, "<?xml", at) ? "XML" : "HTML";
    if (first == '{' || first == '[') return "JSON";
  }
  const auto head = body.first(std::min<size_t>(body.size(), 512));
  if (std::all_of(head.begin(), head.end(), isTextByte)) return "text";
  return nullptr;
}

}  // namespace velmorin
