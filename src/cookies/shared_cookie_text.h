#pragma once
// A cookie text that several threads read and replace: the walks' request engines, the
// login capture on the window thread, and the exit routine.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/text_types.h"
#include "cookies/bounded_merge.h"
#include "cookies/cookie_scope.h"

namespace velmorin {

class SharedCookieText {
 public:
  // A complete copy of the current text.
  Text read() const;
  // Replaces the whole text.
  void replace(Text text);
  // One atomic read-modify-write (for the engines' merges). Never call it around network
  // I/O: the lock is held while change runs.
  void update(const std::function<void(Text&)>& change);

 private:
  mutable std::mutex mutex_;
  Text text_;
};

// The process-wide session cookie text: empty at start, filled by the login capture, sent
// and merged by the album requests, released by the exit routine.
SharedCookieText& sessionCookie();

// What keeps a login with its service: the addresses it may go to and be changed by, and
// the bound on its growth. leftOut, when set, hears (on the merging thread, no lock held)
// how many pairs of an answer the bound left out.
struct CookieGuard {
  CookieScope scope;
  CookieBound bound{};
  std::function<void(std::size_t leftOut)> leftOut{};
};

// Where a request engine takes its caller's cookie text from and merges the answer's
// cookies into: not supplied, a local Text, or a shared text such as sessionCookie(),
// optionally under a guard.
class CookieRef {
 public:
  CookieRef() = default;                                     // not supplied
  CookieRef(Text& local) : local_(&local) {}                 // NOLINT: implicit on purpose
  CookieRef(SharedCookieText& shared) : shared_(&shared) {}  // NOLINT
  CookieRef(SharedCookieText& shared, std::shared_ptr<const CookieGuard> guard)
      : shared_(&shared), guard_(std::move(guard)) {}

  bool supplied() const { return local_ != nullptr || shared_ != nullptr; }
  // The current text (empty when not supplied).
  Text read() const;
  // The text to send to a request for url: read(), or "" when there is a guard and url is
  // not an address or not covered by its scope.
  Text readFor(const std::optional<ParsedUrl>& url) const;
  // Whether an answer that came from answerUrl may change the text: supplied, and covered
  // by the guard's scope when there is a guard.
  bool acceptsAnswerFrom(const std::optional<ParsedUrl>& answerUrl) const;
  // Merges incoming into the caller's text in one atomic step (mergeCookies, or
  // mergeCookiesWithin the guard's bound) and returns the merged text; incoming is left
  // without spaces. Nothing (and "") when not supplied.
  Text merge(Text& incoming) const;

 private:
  Text* local_ = nullptr;
  SharedCookieText* shared_ = nullptr;
  std::shared_ptr<const CookieGuard> guard_;
};

}  // namespace velmorin
