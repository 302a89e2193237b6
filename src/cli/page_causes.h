#pragma once
// The words for a page of the album that gave the walk nothing: what it answered, how many
// times it was asked, and what an answered listing says about the album.
#include <string>

#include "base/text_types.h"
#include "platform/transfer_core.h"

namespace velmorin {

// "the album listing answered HTTP 503 Service Unavailable 4 times", "the album listing could
// not be reached: connection refused (4 tries)", "... got no whole answer: connection reset":
// page names the page.
std::string pageFailure(const std::string& page, const TransferOutcome& outcome);

// Why a listing that answered 2xx held no photo, from its JSON: the service's refusal and its
// message (the login missing or probably not valid), or an album that is empty or does not
// exist; a user id that is not a number is said too. owner: the link's user id.
std::string emptyListingCause(const Text& body, const std::string& owner, bool haveLogin);

}  // namespace velmorin
