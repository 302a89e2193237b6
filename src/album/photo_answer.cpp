#include "album/photo_answer.h"

#include <string>

#include "base/codepage.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

PhotoVerdict refused(std::string cause) { return {false, std::move(cause)}; }

std::string transportCause(const TransferOutcome& transfer, const char* fallback) {
  return transfer.cause.empty() ? std::string(fallback) : toUtf8(Text::fromBytes(transfer.cause));
}

// A header value as the server sent it: its bytes are shown as UTF-8 (what servers send
// beyond ASCII), an invalid sequence as "?".
std::string headerValue(std::string_view value) {
  return convertCharset(value, "UTF-8", "UTF-8").value_or(std::string());
}

bool saysImage(const Text& contentType) {
  return compareText(textLeft(trimText(contentType), 6), Text("image/"), false) == 0;
}

std::string cutShortWords(std::uint64_t got) {
  return "body cut short: the connection closed after " + std::to_string(got) +
         " bytes, before the image's end";
}

// A whole 2xx answer (not a part) the server ended by closing the connection, without a
// declared length: only its body's own end tells whether it is all there.
bool closedWithoutLength(const TransferOutcome& t) {
  return t.status >= 200 && t.status <= 299 && t.status != 206 && t.ok && !t.excess &&
         !t.lengthDeclared;
}

}  // namespace

PhotoVerdict judgePhotoAnswer(const TransferOutcome& transfer, ByteView body) {
  if (transfer.status == 0)
    return refused(transportCause(transfer, transfer.stage == TransferStage::notSent
                                                ? "the request was not sent"
                                                : "no answer"));
  const std::string status = "HTTP " + std::to_string(transfer.status);
  if (transfer.status == 206) return refused(status + " Partial Content: only a part of the file");
  if (transfer.status < 200 || transfer.status > 299) return refused(status);
  if (!transfer.ok) return refused(transportCause(transfer, "the transfer failed"));
  if (transfer.excess) return refused("bytes beyond the answer's declared length");
  if (body.empty()) return refused("empty answer");

  const ImageFormat format = imageSignature(body);
  if (format == ImageFormat::none) {
    const char* kind = nonImageKind(body);
    if (kind != nullptr || !saysImage(Text::fromBytes(transfer.contentType))) {
      std::string what = kind != nullptr ? kind : "unknown bytes";
      if (!transfer.contentType.empty()) what += ", " + headerValue(transfer.contentType);
      return refused("not an image (" + what + ")");
    }
  }
  // Closed by the server without a declared length: only the format's end tells a whole
  // body from one cut short.
  if (!transfer.lengthDeclared && !endsAtFormatEnd(format, body)) {
    const std::string got = std::to_string(body.size()) + " bytes";
    return refused(format == ImageFormat::none
                       ? "no declared length, and the body's format has no end to check (" + got +
                             ")"
                       : cutShortWords(body.size()));
  }
  return {true, std::string()};
}

std::string cutShortCause(const TransferOutcome& transfer, ByteView body) {
  if (!closedWithoutLength(transfer) || body.empty()) return std::string();
  const ImageFormat format = imageSignature(body);
  if (format == ImageFormat::none || endsAtFormatEnd(format, body)) return std::string();
  return cutShortWords(body.size());
}

std::string cutShortCause(const TransferOutcome& transfer, const SunkBody& body) {
  if (!closedWithoutLength(transfer) || body.size == 0) return std::string();
  // A sink that shows the whole body lets the format's structure be walked, not only its
  // last bytes: a GIF cut just after a 0x3B inside a block ends like a whole one.
  if (body.sink != nullptr)
    if (const ByteView whole = body.sink->written(); whole.size() == body.size)
      return cutShortCause(transfer, whole);
  const ByteView head(body.head.data(), body.head.size());
  const ByteView tail(body.tail.data(), body.tail.size());
  if (!endSeenMissing(imageSignature(head), head, tail, body.size)) return std::string();
  return cutShortWords(body.size);
}

std::string cutShortCause(const TransferResult& result) {
  if (result.body.empty() && result.sunk.size > 0) return cutShortCause(result, result.sunk);
  return cutShortCause(result, ByteView(result.body.data(), result.body.size()));
}

}  // namespace velmorin
