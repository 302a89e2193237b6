#pragma once
// The pictures of the replica's photo wall: picture ids, their kinds and their bytes follow
// from a picture's number, so that tests can compare downloads byte for byte. Header-only,
// shared with the test launcher.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "image_bytes.h"

namespace velmorin::replica {

enum class WallKind { jpeg, png, gif, livePhoto, unknownLetter };

// Picture n's kind: every 7th a gif, every 5th a live photo, every 11th a png, every 17th
// an id whose 22nd character names no format (a jpeg underneath); the rest jpegs.
inline WallKind wallKind(int n) {
  if (n % 7 == 0) return WallKind::gif;
  if (n % 5 == 0) return WallKind::livePhoto;
  if (n % 11 == 0) return WallKind::png;
  if (n % 17 == 0) return WallKind::unknownLetter;
  return WallKind::jpeg;
}

inline const char* wallExtension(int n) {
  switch (wallKind(n)) {
    case WallKind::png: return "png";
    case WallKind::gif: return "gif";
    default: return "jpg";
  }
}

// 32 characters as the service's: the 22nd tells the format ('j', 'p', 'g'; 'w' none).
inline std::string wallPid(int n) {
  std::string digits = std::to_string(n);
  std::string pid = "006Rep" + std::string(15 - digits.size(), '0') + digits;
  switch (wallKind(n)) {
    case WallKind::png: pid += 'p'; break;
    case WallKind::gif: pid += 'g'; break;
    case WallKind::unknownLetter: pid += 'w'; break;
    default: pid += 'j';
  }
  return pid + "30u01hc4qp";
}

// The picture number of a replica picture id, 0 for any other text.
inline int wallNumber(const std::string& pid) {
  if (pid.size() != 32 || pid.compare(0, 6, "006Rep") != 0 || pid.compare(22, 10, "30u01hc4qp"))
    return 0;
  const std::string digits = pid.substr(6, 15);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  const long long n = std::stoll(digits);
  return n > 0 && n < 100000000 && wallPid(static_cast<int>(n)) == pid ? static_cast<int>(n) : 0;
}

// The first picture of picture n's post: a picture n with n % 9 == 8 shares its post with
// picture n + 1; every other post holds one picture.
inline int wallPostFirst(int n) { return n % 9 == 0 ? n - 1 : n; }

// The post a wall picture belongs to.
inline long long wallMid(int n) { return 4800000000000000LL + wallPostFirst(n); }

namespace detail {
inline void appendChunk(std::string& png, const char* type, const std::string& data) {
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((length >> shift) & 0xFF);
  const std::string body = std::string(type, 4) + data;
  png += body;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((crc >> shift) & 0xFF);
}
}  // namespace detail

// Picture n's bytes under /large/ (original) or /mw690/ (preview): a JPEG, a PNG (IHDR, one
// IDAT, IEND, true CRCs) or a GIF (screen, one image, sub-blocks, trailer), each closed by
// its format's end, 1-10 KiB.
inline std::string wallImage(int n, ImageKind kind) {
  const std::size_t size = defaultImageSize(n + 7919, kind);
  const std::uint64_t seed = 0x57A11ull * 1000003ull + static_cast<std::uint64_t>(n) * 2 +
                             (kind == ImageKind::Large ? 1 : 0);
  const std::string filler = patternBytes(size, seed);
  switch (wallKind(n)) {
    case WallKind::png: {
      std::string png("\x89PNG\r\n\x1a\n", 8);
      detail::appendChunk(png, "IHDR", std::string("\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 13));
      detail::appendChunk(png, "IDAT", filler);
      detail::appendChunk(png, "IEND", "");
      return png;
    }
    case WallKind::gif: {
      std::string gif("GIF89a\x10\0\x10\0\0\0\0", 13);
      gif += std::string(",\0\0\0\0\x10\0\x10\0\0\x08", 11);
      for (std::size_t at = 0; at < filler.size(); at += 255) {
        const std::string block = filler.substr(at, 255);
        gif += static_cast<char>(block.size());
        gif += block;
      }
      return gif + std::string("\0;", 2);
    }
    default: {
      std::string jpeg = filler;
      jpeg.replace(0, 4, "\xFF\xD8\xFF\xE0");
      jpeg.replace(jpeg.size() - 2, 2, "\xFF\xD9");
      return jpeg;
    }
  }
}

// The video beside a gif (.mp4) or a live photo (.mov): an ISO box header and filler.
inline std::string wallVideo(int n) {
  std::string video = patternBytes(4096 + static_cast<std::size_t>(n % 13) * 512,
                                   0x71DE0ull + static_cast<std::uint64_t>(n));
  video.replace(0, 12,
                std::string("\0\0\0\x14"
                            "ftypqt  ",
                            12));
  return video;
}

}  // namespace velmorin::replica
