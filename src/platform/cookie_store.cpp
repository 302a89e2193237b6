#include "platform/cookie_store.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "base/ascii_case.h"
#include "platform/cookie_store_file.h"
#include "platform/curl_jar.h"

namespace velmorin {
namespace {

constexpr std::chrono::seconds kTransferSaveInterval{1};

// libcurl serialises its cookie jar through these when several handles share it.
std::array<std::mutex, CURL_LOCK_DATA_LAST + 1>& shareMutexes() {
  static std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> mutexes;
  return mutexes;
}
void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { shareMutexes()[data].lock(); }
void unlockShare(CURL*, curl_lock_data data, void*) { shareMutexes()[data].unlock(); }

bool domainMatches(const std::string& host, const StoredCookie& c) {
  std::string_view domain = c.domain;
  if (domain.empty() || domain[0] != '.') return equalsNoCase(host, domain);
  domain.remove_prefix(1);  // the leading "."
  if (equalsNoCase(host, domain)) return true;
  return host.size() > domain.size() + 1 && host[host.size() - domain.size() - 1] == '.' &&
         equalsNoCase(std::string_view(host).substr(host.size() - domain.size()), domain);
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
         requestPath[cookiePath.size()] == '/';
}

struct Address {
  std::string scheme, host, path;
};

bool parseAddress(const Text& address, Address* out) {
  const UrlHandle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return false;
  auto part = [&](CURLUPart which, std::string* to) {
    char* value = nullptr;
    if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK) return false;
    *to = CurlText(value).get();
    return true;
  };
  if (!part(CURLUPART_SCHEME, &out->scheme) || !part(CURLUPART_HOST, &out->host)) return false;
  if (!part(CURLUPART_PATH, &out->path) || out->path.empty()) out->path = "/";
  return true;
}

}  // namespace

CookieStore& CookieStore::instance() {
  static CookieStore store;
  return store;
}

CookieStore::CookieStore() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  jar_ = std::make_unique<CurlJar>();
  jar_->share.reset(curl_share_init());
  CURLSH* share = jar_->share.get();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  jar_->control.reset(curl_easy_init());
  curl_easy_setopt(jar_->control.get(), CURLOPT_SHARE, share);
  std::lock_guard lock(mutex_);
  load();
}

CookieStore::~CookieStore() = default;

std::string CookieStore::filePath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data != nullptr && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.local/share";
  }
  return base + "/velmorin/cookies.txt";
}

std::vector<std::string> CookieStore::netscapeLines() const {
  std::vector<std::string> lines;
  curl_slist* listed = nullptr;
  if (curl_easy_getinfo(jar_->control.get(), CURLINFO_COOKIELIST, &listed) != CURLE_OK)
    return lines;
  const HeaderList list(listed);
  for (curl_slist* item = list.get(); item != nullptr; item = item->next)
    lines.emplace_back(item->data);
  return lines;
}

CookieLines CookieStore::jar() const {
  CookieLines lines;
  const std::int64_t now = std::time(nullptr);
  for (const std::string& line : netscapeLines()) {
    StoredCookie c;
    if (parseCookieLine(line, &c) && isLive(c, now)) lines.put(cookieKey(c), cookieLine(c));
  }
  return lines;
}

void CookieStore::apply(const std::string& line) {
  curl_easy_setopt(jar_->control.get(), CURLOPT_COOKIELIST, line.c_str());
}

void CookieStore::load() {
  apply("ALL");
  pending_ = false;
  base_ = CookieLines();
  problem_.clear();
  if (!attached_) return;
  const CookieFileRead file = readCookieFile(filePath());
  if (!file.usable) {
    problem_ = file.problem;
    return;
  }
  // libcurl's jar takes time quadratic in its size: a bloated file is cut to the bound first.
  const CookieLines lines = liveCookieLines(file.text, std::time(nullptr), kMaxStoredCookies);
  for (const std::string& key : lines.keys()) apply(*lines.find(key));
  base_ = jar();
}

void CookieStore::save() {
  pending_ = false;
  lastSave_ = std::chrono::steady_clock::now();
  if (!attached_ || !problem_.empty()) return;
  const CookieLines ours = jar();
  if (ours.sameAs(base_)) return;  // nothing changed here since the file was last read

  const std::string path = filePath();
  const CookieFileLock lock(path);
  if (!lock.held()) return;  // the changes stay in memory and go with the next save
  const CookieFileRead file = readCookieFile(path);
  if (!file.usable) {
    problem_ = file.problem;
    return;
  }
  const CookieLines theirs = liveCookieLines(file.text, std::time(nullptr), kMaxStoredCookies);
  const CookieLines result = withChanges(theirs, base_, ours, kMaxStoredCookies);
  if (!result.sameAs(theirs) && !replaceCookieFile(path, result.fileText())) return;
  adopt(ours, result);
  base_ = jar();
}

void CookieStore::adopt(const CookieLines& ours, const CookieLines& file) {
  for (const std::string& key : ours.keys()) {
    StoredCookie c;
    if (file.find(key) == nullptr && parseCookieLine(*ours.find(key), &c)) {
      c.expires = 1;  // libcurl drops a cookie replaced by an expired one
      apply(cookieLine(c));
    }
  }
  for (const std::string& key : file.keys()) {
    const std::string* mine = ours.find(key);
    if (mine == nullptr || *mine != *file.find(key)) apply(*file.find(key));
  }
}

void CookieStore::add(const StoredCookie& cookie) {
  const std::string line = cookieLine(cookie);
  StoredCookie checked;
  if (!parseCookieLine(line, &checked)) return;  // libcurl would take it for another cookie
  std::lock_guard lock(mutex_);
  apply(line);
  save();
}

void CookieStore::remove(const Text& name, const Text& domain, const Text& path) {
  std::lock_guard lock(mutex_);
  for (const std::string& line : netscapeLines()) {
    StoredCookie c;
    if (!parseCookieLine(line, &c) || c.name != name || !equalsNoCase(c.domain, domain) ||
        c.path != (path.empty() ? "/" : path))
      continue;
    c.expires = 1;  // libcurl drops a cookie replaced by an expired one
    apply(cookieLine(c));
    save();
  }
}

std::vector<StoredCookie> CookieStore::cookies() const {
  std::lock_guard lock(mutex_);
  std::vector<StoredCookie> result;
  const std::int64_t now = std::time(nullptr);
  for (const std::string& line : netscapeLines()) {
    StoredCookie c;
    if (parseCookieLine(line, &c) && isLive(c, now)) result.push_back(std::move(c));
  }
  return result;
}

bool CookieStore::read(const Text& address, const Text& name, bool includeHttpOnly, char* buffer,
                       std::uint32_t* size) const {
  Address where;
  if (!parseAddress(address, &where)) return false;
  const bool https = equalsNoCase(where.scheme, "https");
  const std::int64_t now = std::time(nullptr);

  std::vector<StoredCookie> found;
  for (const std::string& line : [&] {
         std::lock_guard lock(mutex_);
         return netscapeLines();
       }()) {
    StoredCookie c;
    if (!parseCookieLine(line, &c) || !isLive(c, now)) continue;
    if ((c.secure && !https) || (c.httpOnly && !includeHttpOnly)) continue;
    if (!name.empty() && c.name != name) continue;
    if (domainMatches(where.host, c) && pathMatches(where.path, c.path))
      found.push_back(std::move(c));
  }
  if (found.empty()) return false;
  std::stable_sort(found.begin(), found.end(), [](const StoredCookie& a, const StoredCookie& b) {
    return a.path.size() > b.path.size();
  });
  std::string text;
  for (const StoredCookie& c : found) {
    if (!text.empty()) text += "; ";
    text += c.name + '=' + c.value;
  }
  if (text.size() + 1 > *size) {
    *size = static_cast<std::uint32_t>(text.size() + 1);
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *size = static_cast<std::uint32_t>(text.size());
  return true;
}

void CookieStore::reload() {
  std::lock_guard lock(mutex_);
  attached_ = true;
  load();
}

std::string CookieStore::fileProblem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

void CookieStore::detachFromFile() {
  std::lock_guard lock(mutex_);
  attached_ = false;
  load();
}

bool CookieStore::clear(std::string* error) {
  std::lock_guard lock(mutex_);
  apply("ALL");
  base_ = CookieLines();
  if (!attached_) return true;
  if (problem_.empty()) {
    const std::string path = filePath();
    const CookieFileLock fileLock(path);
    const CookieFileRead file = readCookieFile(path);
    if (!file.usable) {
      problem_ = file.problem;
    } else if (file.exists && !replaceCookieFile(path, CookieLines().fileText())) {
      *error = "cannot write " + path;
      return false;
    } else {
      return true;
    }
  }
  *error = problem_ + "; it is left as it is";
  return false;
}

void CookieStore::cookiesChangedByTransfer() {
  std::lock_guard lock(mutex_);
  if (std::chrono::steady_clock::now() - lastSave_ < kTransferSaveInterval) {
    pending_ = true;
  } else {
    save();
  }
}

void CookieStore::flush() {
  std::lock_guard lock(mutex_);
  if (pending_) save();
}

}  // namespace velmorin
