#pragma once
// Netscape cookie-file lines (seven tab-separated fields, "#HttpOnly_" in front of HttpOnly
// cookies), as browser export add-ons, libcurl and the per-user cookie store write them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmorin {

struct StoredCookie {
  // The bytes as the cookie file and libcurl hold them.
  std::string name{};
  std::string value{};
  std::string domain{};  // "host" = that host only; ".example.com" = it and its subdomains
  std::string path = "/";
  std::int64_t expires = 0;  // seconds since 1970 UTC; 0 = session cookie
  bool secure = false;
  bool httpOnly = false;
};

// Longer lines are skipped, as libcurl skips them.
inline constexpr std::size_t kMaxCookieLineBytes = 5000;

// The cookie of one line. False for comments, blank and malformed lines, and for lines that
// libcurl would read as another cookie than they say: an empty field other than the value, a
// domain that is empty or starts with "..", a zero byte. A domain written with a leading "."
// but without the subdomain flag is that host only (as libcurl reads it).
bool parseCookieLine(std::string_view line, StoredCookie* cookie);
// The line of a cookie: the domain's leading "." and the subdomain flag always agree.
std::string cookieLine(const StoredCookie& cookie);
// What makes two cookies the same cookie: the domain (in any letter case), path and name.
std::string cookieKey(const StoredCookie& cookie);
bool isLive(const StoredCookie& cookie, std::int64_t now);

// Cookie lines by key, in the order their keys first came; a later line of a key takes the
// earlier one's place.
class CookieLines {
 public:
  void put(const std::string& key, std::string line);
  void erase(const std::string& key);
  const std::string* find(const std::string& key) const;
  const std::vector<std::string>& keys() const { return order_; }
  std::size_t size() const { return order_.size(); }
  // The same keys with the same lines, in any order.
  bool sameAs(const CookieLines& other) const { return lines_ == other.lines_; }
  // The file text: a header line, then one line per cookie.
  std::string fileText() const;

 private:
  std::vector<std::string> order_;
  std::unordered_map<std::string, std::string> lines_;
};

// theirs with the changes that turned base into ours: what ours added or changed is put in
// (new keys only while theirs holds fewer than limit), what ours dropped from base is erased.
// Everything else stays as theirs has it.
CookieLines withChanges(const CookieLines& theirs, const CookieLines& base, const CookieLines& ours,
                        std::size_t limit);

// The live cookies of a cookie file's text, as canonical lines, one per key (the last line of
// a key wins), at most `limit` keys: lines with new keys past the limit are dropped. Lines
// end with LF or CR LF; lines over kMaxCookieLineBytes are skipped.
CookieLines liveCookieLines(std::string_view fileText, std::int64_t now, std::size_t limit);

}  // namespace velmorin
