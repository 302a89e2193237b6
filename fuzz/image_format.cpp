// imageSignature, endsAtFormatEnd and nonImageKind over arbitrary bodies. A body taken as
// whole really ends the way its format ends, and no cut of it or longer body is whole.
#include <cstring>
#include <string>

#include "album/image_format.h"
#include "fuzz_text.h"

using namespace velmorin;
using velmorin::fuzz::check;

namespace {

std::uint32_t le32(ByteView b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

bool has(ByteView b, size_t at, const char* bytes, size_t n) {
  return b.size() >= at + n && std::memcmp(b.data() + at, bytes, n) == 0;
}

bool contains(ByteView b, const char* text) {
  const std::string_view all(reinterpret_cast<const char*>(b.data()), b.size());
  return all.find(text) != std::string_view::npos;
}

// The end each format must show, checked on the raw bytes.
void checkEnd(ImageFormat format, ByteView b) {
  const size_t n = b.size();
  switch (format) {
    case ImageFormat::jpeg:
      check(n >= 5 && b[n - 2] == 0xFF && b[n - 1] == 0xD9, "whole JPEG without FF D9 last");
      break;
    case ImageFormat::png:
      check(n >= 20 && has(b, n - 12, "\0\0\0\0IEND", 8), "whole PNG without an IEND chunk last");
      break;
    case ImageFormat::gif: check(b[n - 1] == 0x3B, "whole GIF without its trailer last"); break;
    case ImageFormat::webp:
      check(le32(b, 4) + 8ull == n, "whole WebP whose RIFF length differs");
      break;
    case ImageFormat::bmp: check(le32(b, 2) == n, "whole BMP whose file size differs"); break;
    case ImageFormat::heif:
      check(contains(b, "meta") && contains(b, "mdat"), "whole HEIF without metadata or media");
      break;
    case ImageFormat::none: fuzz::fail("a body without a signature taken as whole");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const ByteView body(data, size);
  const ImageFormat format = imageSignature(body);
  if (format == ImageFormat::jpeg) check(has(body, 0, "\xFF\xD8\xFF", 3), "JPEG signature");
  if (format == ImageFormat::png) check(has(body, 0, "\x89PNG\r\n\x1A\n", 8), "PNG signature");
  if (format == ImageFormat::gif) check(has(body, 0, "GIF8", 4), "GIF signature");
  // A signature never starts like a page: the verdict relies on it.
  if (format != ImageFormat::none && size > 0)
    check((body[0] != '<' && body[0] != '{' && body[0] != '[' && body[0] > ' ') || body[0] == 0,
          "a signature that starts like text");

  for (ImageFormat f : {ImageFormat::jpeg, ImageFormat::png, ImageFormat::gif, ImageFormat::webp,
                        ImageFormat::bmp, ImageFormat::heif, ImageFormat::none}) {
    if (!endsAtFormatEnd(f, body)) continue;
    checkEnd(f, body);
    // Formats that carry their structure to the last byte: no cut of a whole body is whole.
    if (f != ImageFormat::jpeg && f != ImageFormat::heif)
      for (size_t cut : {size - 1, size / 2, size > 8 ? size - 8 : 0})
        check(!endsAtFormatEnd(f, body.first(cut)), "a cut of a whole body is whole");
  }

  const char* kind = nonImageKind(body);
  check((kind != nullptr && std::strcmp(kind, "empty") == 0) == (size == 0), "empty iff no bytes");
  return 0;
}
