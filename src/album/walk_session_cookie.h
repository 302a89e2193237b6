#pragma once
// The session cookie as the album walks hand it to the request engines: it goes to, and is
// changed by, only the service's own hosts, and answers cannot grow it without bound.
#include <cstddef>
#include <functional>

#include "cookies/shared_cookie_text.h"

namespace velmorin {

// The service's hosts as the deployment settings name them: the host of albumBase() (and
// https only, when albumBase() is https), cookieDomain() and imageDomains().
CookieScope albumCookieScope();

// sessionCookie() under albumCookieScope() and the default CookieBound (16 KiB, 150 pairs).
CookieRef walkSessionCookie();

// Sets the function that hears, on the walk's thread, each time the bound left pairs of an
// answer out of the session cookie; an empty function removes it. For front ends that
// tell the user.
void setSessionCookieBoundHook(std::function<void(std::size_t leftOut)> hook);

}  // namespace velmorin
