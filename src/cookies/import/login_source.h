#pragma once
// Where velmorin-cli takes the album's session cookies from: the login the desktop program
// stored, a Netscape cookie file, or a browser's own cookie database.
#include <string>

#include "base/text_types.h"

namespace velmorin {

struct LoginSource {
  std::string cookieFile;  // --cookies FILE
  std::string browser;     // --cookies-from-browser BROWSER[:PROFILE]
};

// The session cookie text for the album from the chosen source (the per-user store when
// neither is given), matched for the album host and the cookie domain as libcurl matches
// them; no size limit of the login window's capture applies. Empty when the source holds
// no cookie for them. False with a reason when the source cannot be read. With a file or a
// browser as the source, the per-user store is detached from its file: the walks' cookies
// never reach the desktop program's login.
bool readLogin(const LoginSource& source, Text* cookieText, std::string* error);

// What to say when the source holds no login: where none was found, and what the run does.
std::string noLoginNotice(const LoginSource& source);

}  // namespace velmorin
