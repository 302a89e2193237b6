/*
 * Builds the walks' session cookie reference under the album's cookie scope, and keeps the one
 * front-end hook that hears when the bound left pairs out, behind a mutex.
 */
#include "album/walk_session_cookie.h"

#include <memory>
#include <mutex>

#include "settings/settings.h"

namespace velmorin {
namespace {

std::mutex hookMutex;
std::function<void(std::size_t)> boundHook;

void tellBoundHook(std::size_t leftOut) {
  std::function<void(std::size_t)> hook;
  {
    std::lock_guard lock(hookMutex);
    // The hook is copied under the lock and called outside it, so a hook that calls
    // setSessionCookieBoundHook does not block on the non-recursive mutex.
    hook = boundHook;
  }
  if (hook) hook(leftOut);
}

}  // namespace

CookieScope albumCookieScope() {
  std::vector<Text> domains = imageDomains();
  domains.push_back(cookieDomain());
  return CookieScope(albumBase(), domains);
}

CookieRef walkSessionCookie() {
  // Built on every call: the settings are read from the environment, which tests change.
  return CookieRef(sessionCookie(), std::make_shared<const CookieGuard>(CookieGuard{
                                        albumCookieScope(), CookieBound{}, tellBoundHook}));
}

void setSessionCookieBoundHook(std::function<void(std::size_t leftOut)> hook) {
  std::lock_guard lock(hookMutex);
  boundHook = std::move(hook);
}

}  // namespace velmorin
