/*
 * Reads and writes Netscape cookie-file lines and keeps them keyed by cookie identity.
 * parseCookieLine followed by cookieLine gives a canonical line, so two spellings of one cookie
 * compare equal as strings. CookieLines keeps the first-seen order of keys for the file text.
 * liveCookieLines builds such a set from a file's text, and withChanges merges three of them
 * (theirs, base, ours).
 */
#include "platform/cookie_lines.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/ascii_case.h"

namespace velmorin {
namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

}  // namespace

bool parseCookieLine(std::string_view line, StoredCookie* cookie) {
  StoredCookie c;
  // The prefix is checked before the comment test because it also starts with '#'.
  if (line.starts_with(kHttpOnlyPrefix)) {
    c.httpOnly = true;
    line.remove_prefix(kHttpOnlyPrefix.size());
  } else if (line.empty() || line[0] == '#') {
    return false;
  }
  if (line.find('\0') != std::string_view::npos) return false;
  std::array<std::string_view, 7> f;
  size_t last = 0;  // index of the last field
  // last counts the fields stored so far; the check fires only when an eighth field would be
  // stored, e.g. a line with seven tabs.
  for (size_t start = 0;; ++last) {
    const size_t tab = line.find('\t', start);
    if (last == f.size()) return false;  // more than seven fields
    f[last] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // Only the value (f[6]) may be empty, because the emptiness test stops before the last slot.
  if (last == 5) f[6] = std::string_view();  // six fields: a cookie without a value
  // libcurl splits at runs of tabs: an empty field would shift the ones after it.
  if (last < 5 || std::any_of(f.begin(), f.end() - 1, [](auto x) { return x.empty(); }))
    return false;

  std::string_view domain = f[0];
  // One leading dot is dropped; a second one (a domain written "..host") is refused.
  if (domain[0] == '.') domain.remove_prefix(1);
  if (domain.empty() || domain[0] == '.') return false;
  // The leading dot comes only from the subdomain flag: ".example.com" with FALSE becomes
  // "example.com".
  c.domain = (f[1] == "TRUE" ? "." : "") + std::string(domain);
  c.path = f[2];
  c.secure = f[3] == "TRUE";
  std::int64_t expires = 0;
  // On a parse error from_chars leaves expires at 0, so a non-numeric expiry reads as a session
  // cookie; "12x" reads as 12.
  std::from_chars(f[4].data(), f[4].data() + f[4].size(), expires);
  c.expires = expires;
  c.name = f[5];
  c.value = f[6];
  *cookie = std::move(c);
  return true;
}

std::string cookieLine(const StoredCookie& c) {
  const bool subdomains = !c.domain.empty() && c.domain[0] == '.';
  std::string line;
  line.reserve(c.domain.size() + c.path.size() + c.name.size() + c.value.size() + 48);
  if (c.httpOnly) line += kHttpOnlyPrefix;
  line += c.domain;
  line += subdomains ? "\tTRUE\t" : "\tFALSE\t";
  // An empty path is written as "/", the path StoredCookie starts with.
  line += c.path.empty() ? std::string_view("/") : std::string_view(c.path);
  line += c.secure ? "\tTRUE\t" : "\tFALSE\t";
  line += std::to_string(c.expires);
  line += '\t';
  line += c.name;
  line += '\t';
  line += c.value;
  return line;
}

std::string cookieKey(const StoredCookie& c) {
  // Only the domain is lowered; path and name keep their case, and a leading dot is part of the
  // domain, so "a.com" and ".a.com" are different keys.
  return asciiLowered(c.domain) + '\t' + c.path + '\t' + c.name;
}

bool isLive(const StoredCookie& c, std::int64_t now) { return c.expires == 0 || c.expires > now; }

void CookieLines::put(const std::string& key, std::string line) {
  // try_emplace leaves line unmoved when the key already exists, so it is still whole for the
  // replacement below.
  auto [at, added] = lines_.try_emplace(key, std::move(line));
  if (added) {
    order_.push_back(key);
  } else {
    at->second = std::move(line);
  }
}

void CookieLines::erase(const std::string& key) {
  // Linear in the number of keys; the order entry goes only if the key was present.
  if (lines_.erase(key) != 0) std::erase(order_, key);
}

const std::string* CookieLines::find(const std::string& key) const {
  const auto at = lines_.find(key);
  return at == lines_.end() ? nullptr : &at->second;
}

std::string CookieLines::fileText() const {
  std::string text = "# Netscape HTTP Cookie File\n";
  for (const std::string& key : order_) {
    text += lines_.at(key);
    text += '\n';
  }
  return text;
}

CookieLines withChanges(const CookieLines& theirs, const CookieLines& base, const CookieLines& ours,
                        std::size_t limit) {
  CookieLines result = theirs;
  // A key ours dropped from base is erased even if theirs changed it meanwhile.
  for (const std::string& key : base.keys())
    if (ours.find(key) == nullptr) result.erase(key);
  for (const std::string& key : ours.keys()) {
    const std::string* was = base.find(key);
    const std::string& mine = *ours.find(key);
    // A line ours left as base had keeps theirs' version.
    if (was != nullptr && *was == mine) continue;
    // The limit only stops new keys; a key already present is always replaced. Example: limit 2,
    // theirs {A, C}, ours adds B: B is not put.
    if (result.size() < limit || result.find(key) != nullptr) result.put(key, mine);
  }
  return result;
}

CookieLines liveCookieLines(std::string_view fileText, std::int64_t now, std::size_t limit) {
  CookieLines lines;
  while (!fileText.empty()) {
    // find gives npos for a last line without LF; the min turns that into the rest of the text.
    const size_t end = std::min(fileText.find('\n'), fileText.size());
    std::string_view line = fileText.substr(0, end);
    fileText.remove_prefix(std::min(end + 1, fileText.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    StoredCookie c;
    if (line.size() > kMaxCookieLineBytes || !parseCookieLine(line, &c)) continue;
    std::string key = cookieKey(c);
    if (!isLive(c, now)) {
      lines.erase(key);  // a later, expired line of a cookie removes it
    } else if (lines.size() < limit || lines.find(key) != nullptr) {
      // The stored line is the canonical one, not the file's spelling.
      lines.put(key, cookieLine(c));
    }
  }
  return lines;
}

}  // namespace velmorin
