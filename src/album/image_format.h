#pragma once
// What the first and last bytes of a downloaded body say about it: which image format it
// begins like, whether that format's own structure ends exactly where the body ends, and
// what a body that is no image looks like. Pure functions over bytes; nothing is decoded.
#include <cstdint>
#include <span>

namespace velmorin {

enum class ImageFormat { none, jpeg, png, gif, webp, bmp, heif };

using ByteView = std::span<const std::uint8_t>;

// The format whose signature the body begins with: JPEG FF D8 FF, PNG, GIF87a/GIF89a,
// RIFF....WEBP, BMP ("BM" with a known header size), an ISO "ftyp" box with an AVIF or HEIF
// brand. none for anything else.
ImageFormat imageSignature(ByteView body);

// Whether the body is closed by its format's end: the JPEG end marker FF D9 as its last two
// bytes, the (empty) PNG IEND chunk, the GIF trailer after the last block, the RIFF length
// of WebP, the file size in a BMP header, the top-level boxes of AVIF/HEIF (their metadata
// and media data among them). False for a body cut short, one with bytes after that end,
// and for ImageFormat::none.
bool endsAtFormatEnd(ImageFormat format, ByteView body);

// For a body seen only in part (its first bytes head, its last bytes tail, size in all):
// whether those bytes show that it does not close at its format's end. The same answer as
// !endsAtFormatEnd when head is the whole body, and for JPEG, WebP and BMP. Otherwise only
// what can be seen counts: PNG's IEND chunk and GIF's trailer as the last bytes, the
// AVIF/HEIF boxes whose headers lie in head or tail; a box header between the two shows
// nothing, and the answer is false. False for ImageFormat::none.
bool endSeenMissing(ImageFormat format, ByteView head, ByteView tail, std::uint64_t size);

// What a body that is not an image begins like: "empty", "HTML", "XML", "JSON",
// "compressed data" or "text"; nullptr when it looks like none of these.
const char* nonImageKind(ByteView body);

}  // namespace velmorin
