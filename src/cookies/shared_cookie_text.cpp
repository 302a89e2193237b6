#include "cookies/shared_cookie_text.h"

#include <utility>

#include "cookies/merge_cookies.h"

namespace velmorin {

Text SharedCookieText::read() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void SharedCookieText::replace(Text text) {
  std::lock_guard lock(mutex_);
  std::swap(text_, text);
}

void SharedCookieText::update(const std::function<void(Text&)>& change) {
  std::lock_guard lock(mutex_);
  change(text_);
}

SharedCookieText& sessionCookie() {
  static SharedCookieText instance;
  return instance;
}

Text CookieRef::read() const {
  if (shared_ != nullptr) return shared_->read();
  if (local_ != nullptr) return *local_;
  return Text();
}

Text CookieRef::readFor(const std::optional<ParsedUrl>& url) const {
  return guard_ && (!url || !guard_->scope.covers(*url)) ? Text() : read();
}

bool CookieRef::acceptsAnswerFrom(const std::optional<ParsedUrl>& answerUrl) const {
  return supplied() && (!guard_ || (answerUrl && guard_->scope.covers(*answerUrl)));
}

Text CookieRef::merge(Text& incoming) const {
  Text merged;
  std::size_t leftOut = 0;
  auto change = [&](Text& current) {
    if (guard_) {
      leftOut = mergeCookiesWithin(current, incoming, guard_->bound);
      merged = current;
    } else {
      merged = mergeCookies(current, incoming);
    }
  };
  if (shared_ != nullptr) {
    shared_->update(change);
  } else if (local_ != nullptr) {
    change(*local_);
  }
  if (leftOut > 0 && guard_->leftOut) guard_->leftOut(leftOut);
  return merged;
}

}  // namespace velmorin
