/*
 * Decodes a response body chunk by chunk in the coding that start chose, handing each decoded
 * piece to the caller's sink. start sets the kind and opens a zlib or brotli state, and feed
 * routes each chunk to that decoder. A "deflate" body first collects two bytes to tell a
 * zlib-wrapped stream from a bare one. Once a stream has ended (ended_), any further byte makes
 * feed fail, and finish reports whether the stream ended.
 */
#include "platform/content_decoder.h"

#include <brotli/decode.h>

#include <algorithm>

#include "base/ascii_case.h"

namespace velmorin {
namespace {

// Output buffer size for one decoding pass; it sits on the stack of each call, and the sink gets
// decoded bytes in pieces of at most this many.
constexpr std::size_t kOut = std::size_t{64} * 1024;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

ContentDecoder::ContentDecoder() = default;

ContentDecoder::~ContentDecoder() {
  if (zlibOpen_) inflateEnd(&zlib_);
}

// Leading and trailing spaces and tabs are dropped and names compare in any letter case; a list
// such as "gzip, br" matches no branch and is refused.
bool ContentDecoder::start(std::string_view contentEncoding) {
  const std::string_view coding = trimmed(contentEncoding);
  if (coding.empty() || equalsNoCase(coding, "identity")) {
    kind_ = Kind::identity;
  } else if (equalsNoCase(coding, "gzip") || equalsNoCase(coding, "x-gzip") ||
             equalsNoCase(coding, "deflate")) {
    kind_ = Kind::zlib;
    deflate_ = equalsNoCase(coding, "deflate");
    // 15 + 16: gzip framing; 15: zlib framing (a raw stream is tried when that fails).
    zlibOpen_ = inflateInit2(&zlib_, deflate_ ? 15 : 15 + 16) == Z_OK;
    return zlibOpen_;
  } else if (equalsNoCase(coding, "br")) {
    kind_ = Kind::brotli;
    brotli_.reset(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    return brotli_ != nullptr;
  } else {
    return false;
  }
  return true;
}

bool ContentDecoder::feed(const char* data, std::size_t size, const Sink& sink) {
  if (size == 0) return true;
  // ended_ is set by inflateSome or brotliSome when the stream finished; bytes after that are not
  // part of the body.
  if (ended_) return false;  // bytes after the end of the stream
  fed_ = true;
  switch (kind_) {
    case Kind::identity: return sink(data, size);
    case Kind::brotli: return brotliSome(data, size, sink);
    case Kind::zlib:
      // Until two bytes of a "deflate" body have arrived, they are only buffered in head_, even
      // across several feed calls.
      if (deflate_ && head_.size() < 2) return deflateStart(data, size, sink);
      return inflateSome(data, size, sink);
  }
  return false;
}

bool ContentDecoder::deflateStart(const char* data, std::size_t size, const Sink& sink) {
  const std::size_t take = std::min(size, 2 - head_.size());
  head_.append(data, take);
  if (head_.size() < 2) return true;
  // A zlib header: compression method 8, and both bytes as one number a multiple of 31.
  const auto method = static_cast<unsigned char>(head_[0]);
  const auto flags = static_cast<unsigned char>(head_[1]);
  // Example: the bytes 0x78 0x9C give method 0x78 & 0x0F = 8 and 0x78 * 256 + 0x9C = 30876 = 31 *
  // 996, so the zlib state opened in start is kept.
  if ((method & 0x0F) != 8 || (method * 256 + flags) % 31 != 0) {
    // The state from start is dropped and reopened; if that fails, zlibOpen_ stays false so the
    // destructor does not end it twice.
    inflateEnd(&zlib_);
    zlibOpen_ = inflateInit2(&zlib_, -15) == Z_OK;  // a bare deflate stream
    if (!zlibOpen_) return false;
  }
  // The buffered header bytes are decoded first, then the rest of this chunk; when the chunk held
  // only header bytes, the second call gets size 0 and returns true.
  return inflateSome(head_.data(), 2, sink) && inflateSome(data + take, size - take, sink);
}

bool ContentDecoder::inflateSome(const char* data, std::size_t size, const Sink& sink) {
  if (size == 0) return true;
  if (ended_) return false;
  char out[kOut];
  zlib_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  zlib_.avail_in = static_cast<uInt>(size);
  // Another pass is needed while input remains, or when the last pass filled the whole buffer,
  // since zlib may hold more output.
  while (zlib_.avail_in > 0 || zlib_.avail_out == 0) {
    zlib_.next_out = reinterpret_cast<Bytef*>(out);
    zlib_.avail_out = kOut;
    const int result = inflate(&zlib_, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress was possible; it is not a corrupt stream.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
    const std::size_t produced = kOut - zlib_.avail_out;
    if (produced > 0 && !sink(out, produced)) return false;
    if (result == Z_STREAM_END) {
      ended_ = true;
      return zlib_.avail_in == 0;  // bytes after the end are not part of the body
    }
    // No progress with room left in the buffer: every input byte is consumed and the rest of the
    // stream must come in a later feed.
    if (result == Z_BUF_ERROR && zlib_.avail_out != 0) break;  // needs more input
  }
  return true;
}

bool ContentDecoder::brotliSome(const char* data, std::size_t size, const Sink& sink) {
  char out[kOut];
  const auto* in = reinterpret_cast<const std::uint8_t*>(data);
  std::size_t inLeft = size;
  for (;;) {
    auto* next = reinterpret_cast<std::uint8_t*>(out);
    std::size_t outLeft = kOut;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(brotli_.get(), &inLeft, &in,
                                                                     &outLeft, &next, nullptr);
    const std::size_t produced = kOut - outLeft;
    if (produced > 0 && !sink(out, produced)) return false;
    switch (result) {
      // Success with input left over means stray bytes followed the stream, which fails like
      // zlib's case.
      case BROTLI_DECODER_RESULT_SUCCESS: ended_ = true; return inLeft == 0;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: return true;
      // The buffer was filled: loop to drain more output from the same input.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
      default: return false;
    }
  }
}

// An identity body is always whole; a coded body that got no byte at all also counts as whole.
bool ContentDecoder::finish() const { return kind_ == Kind::identity || !fed_ || ended_; }

}  // namespace velmorin
