#pragma once
// Whether the answer to an image request is the photo, judged from how the transfer ended
// and from the body's own bytes, before anything is written to disk.
#include <string>

#include "album/image_format.h"
#include "net/file/request_file.h"

namespace velmorin {

struct PhotoVerdict {
  bool accepted = false;
  std::string cause;  // why the answer is not the photo, in plain words (UTF-8); "" when accepted
};

// Accepts only when all hold: the request went out and the transfer ended without a
// transport failure; the status is 2xx but not 206; no bytes came beyond the answer; the
// body begins with an image signature, or else the answer says "image/..." and the body
// looks like no page, text, compressed data or nothing; a body without a declared length
// ends with its image format's own end.
PhotoVerdict judgePhotoAnswer(const TransferOutcome& transfer, ByteView body);

// Why an image answer that arrived without a transport failure was cut short: a 2xx body the
// server ended by closing the connection, without a declared length, that does not end at
// its image format's end (the same words as judgePhotoAnswer's). "" for any other answer.
// Such a cut passes like a connection reset: the transfer policy asks again.
std::string cutShortCause(const TransferOutcome& transfer, ByteView body);
// The same for a body written to a sink as it arrived: judged whole when the sink can show
// it, else from the first and last bytes it was given (see endSeenMissing), where a cut these
// bytes cannot show is left to the answer checks.
std::string cutShortCause(const TransferOutcome& transfer, const SunkBody& body);
// The cause for what a transfer under the policy brought: its body, or what its sink got.
std::string cutShortCause(const TransferResult& result);

}  // namespace velmorin
