#pragma once
// The page engine's handling of a received answer, on the still open request handle.
#include <optional>

#include "net/page/request_page.h"
#include "platform/parsed_url.h"

namespace velmorin {

// Writes the header, status, cookie, location and byte outputs of q, merges the answer's
// cookies into q.cookies when supplied and the answer came from where its scope allows
// (ended's address; target, the address asked, when the layer cannot tell), and returns the page
// text: the body's bytes up to the first zero byte, or the body decoded from the charset the page
// declares. body holds the bytes as received, zero bytes included. Returns the empty text and
// writes nothing when the header block cannot be read.
Text handlePageResponse(HttpSessionLayer& layer, HttpHandle request, std::string body,
                        const PageRequest& q, const std::optional<ParsedUrl>& target,
                        const TransferOutcome& ended);

// The charset name the first 1024 bytes of a page declare in a meta tag, or "".
Text declaredCharset(const Text& pageText);

}  // namespace velmorin
