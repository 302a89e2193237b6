#pragma once
// Which cookies of a jar go to an address, decided by libcurl's own cookie engine (domain,
// path, secure, expiry): the one matcher for the per-user store's reads and every login
// source, the same rules the transfers' jar follows.
#include <string>
#include <vector>

#include "base/text_types.h"

namespace velmorin {

// The pairs name=value that libcurl sends to address (an http or https URL) from a jar
// holding lines (Netscape cookie-file lines, "#HttpOnly_" ones included; comments and
// blank lines are skipped), joined by "; "; empty when none applies. False with a reason
// when the address is not usable or the match could not be made. The request libcurl
// composes goes to a Unix socket in a private folder; nothing reaches the network.
bool matchCookies(const std::vector<std::string>& lines, const std::string& address,
                  std::string* pairs, std::string* error);

}  // namespace velmorin
