#pragma once
// Which cookies of a cookie jar go to an address, decided by libcurl's own matching
// (domain, path, secure, expiry), so that every login source of the CLI is matched the way
// the request engines match the per-user store.
#include <string>
#include <vector>

#include "base/text_types.h"

namespace velmorin {

// The pairs name=value that libcurl sends to address (an http or https URL) from a jar
// holding lines (Netscape cookie-file lines, "#HttpOnly_" ones included; comments and
// blank lines are skipped), joined by "; "; empty when none applies. False with a reason
// when the address is not usable or the match could not be made.
bool matchCookies(const std::vector<std::string>& lines, const Text& address, Text* pairs,
                  std::string* error);

}  // namespace velmorin
