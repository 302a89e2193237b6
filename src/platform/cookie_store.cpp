/*
 * Keeps the process's cookies in one libcurl share, read and written through a control easy handle
 * with CURLOPT_COOKIELIST. load fills that jar from the file, cut to kMaxStoredCookies, and
 * records base_. save takes the file lock, reads the file again, merges this process's changes
 * since base_ with withChanges, writes the result, then adopt brings the jar to what was written.
 * Each public method holds mutex_ around these steps, and cookie changes from transfers are saved
 * at most once per interval.
 */
#include "platform/cookie_store.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>

#include "base/ascii_case.h"
#include "platform/cookie_match.h"
#include "platform/cookie_store_file.h"
#include "platform/curl_jar.h"

namespace velmorin {
namespace {

// Within this time after a save, a transfer's change only marks pending_.
constexpr std::chrono::seconds kTransferSaveInterval{1};

// libcurl serialises its cookie jar through these when several handles share it.
std::array<std::mutex, CURL_LOCK_DATA_LAST + 1>& shareMutexes() {
  // One mutex per kind of shared data; the size CURL_LOCK_DATA_LAST + 1 lets any libcurl lock-data
  // value index it.
  static std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> mutexes;
  return mutexes;
}
// The access kind is ignored: shared and exclusive locks both take the mutex exclusively.
void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { shareMutexes()[data].lock(); }
void unlockShare(CURL*, curl_lock_data data, void*) { shareMutexes()[data].unlock(); }

}  // namespace

CookieStore& CookieStore::instance() {
  static CookieStore store;
  return store;
}

CookieStore::CookieStore() {
  // Global libcurl setup comes before any share or easy handle is made.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  jar_ = std::make_unique<CurlJar>();
  jar_->share.reset(curl_share_init());
  CURLSH* share = jar_->share.get();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
  // Only cookies are shared, so handles using this share see one jar.
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  jar_->control.reset(curl_easy_init());
  curl_easy_setopt(jar_->control.get(), CURLOPT_SHARE, share);
  std::lock_guard lock(mutex_);
  load();
}

CookieStore::~CookieStore() = default;

std::string CookieStore::filePath() {
  // XDG_DATA_HOME counts only as an absolute path; otherwise HOME is used, and an unset HOME gives
  // "/.local/share".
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
  // A failed query gives an empty list, which jar() and the readers treat as no cookies.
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
    // Expired and unparsable lines are left out; put on a repeated key keeps the later line.
    if (parseCookieLine(line, &c) && isLive(c, now)) lines.put(cookieKey(c), cookieLine(c));
  }
  return lines;
}

void CookieStore::apply(const std::string& line) {
  curl_easy_setopt(jar_->control.get(), CURLOPT_COOKIELIST, line.c_str());
}

void CookieStore::load() {
  // "ALL" empties libcurl's jar, so a detached store starts and stays empty.
  apply("ALL");
  pending_ = false;
  base_ = CookieLines();
  problem_.clear();
  if (!attached_) return;
  const CookieFileRead file = readCookieFile(filePath());
  // With problem_ set, save and clear leave the file untouched.
  if (!file.usable) {
    problem_ = file.problem;
    return;
  }
  // libcurl's jar takes time quadratic in its size: a bloated file is cut to the bound first.
  const CookieLines lines = liveCookieLines(file.text, std::time(nullptr), kMaxStoredCookies);
  for (const std::string& key : lines.keys()) apply(*lines.find(key));
  // base_ is read back from libcurl, not taken from lines, so it compares with later jar() results
  // exactly as libcurl reports them.
  base_ = jar();
}

void CookieStore::save() {
  pending_ = false;
  // The time is recorded even when nothing is written, so the throttle counts each attempt.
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
  // The file is written only if the merge changed it; on a failed write base_ is kept, so the same
  // changes are merged again at the next save.
  if (!result.sameAs(theirs) && !replaceCookieFile(path, result.fileText())) return;
  adopt(ours, result);
  base_ = jar();
}

void CookieStore::adopt(const CookieLines& ours, const CookieLines& file) {
  for (const std::string& key : ours.keys()) {
    StoredCookie c;
    // A key the written result lacks (dropped at the limit, or removed by another process) is
    // removed from the jar.
    if (file.find(key) == nullptr && parseCookieLine(*ours.find(key), &c)) {
      c.expires = 1;  // libcurl drops a cookie replaced by an expired one
      apply(cookieLine(c));
    }
  }
  for (const std::string& key : file.keys()) {
    const std::string* mine = ours.find(key);
    // Keys another process added or changed are copied into the jar.
    if (mine == nullptr || *mine != *file.find(key)) apply(*file.find(key));
  }
}

void CookieStore::add(const StoredCookie& cookie) {
  const std::string line = cookieLine(cookie);
  StoredCookie checked;
  // Round trip: a cookie whose line parse refuses, e.g. an empty name, is not applied.
  if (!parseCookieLine(line, &checked)) return;  // libcurl would take it for another cookie
  std::lock_guard lock(mutex_);
  apply(line);
  save();
}

void CookieStore::remove(const std::string& name, const std::string& domain,
                         const std::string& path) {
  std::lock_guard lock(mutex_);
  // Each matching line is removed and saved on its own; the domain matches in any letter case but
  // must agree on a leading dot, and an empty path means "/".
  for (const std::string& line : netscapeLines()) {
    StoredCookie c;
    if (!parseCookieLine(line, &c) || c.name != name || !equalsNoCase(c.domain, domain) ||
        c.path != (path.empty() ? std::string("/") : path))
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

bool CookieStore::read(const std::string& address, const std::string& name, bool includeHttpOnly,
                       char* buffer, std::uint32_t* size) const {
  std::vector<std::string> lines;
  std::vector<StoredCookie> wanted;
  // The lock is held only while listing; matchCookies runs without it.
  for (std::string& line : [&] {
         std::lock_guard lock(mutex_);
         return netscapeLines();
       }()) {
    StoredCookie c;
    if (!parseCookieLine(line, &c) || (c.httpOnly && !includeHttpOnly)) continue;
    if (!name.empty() && c.name != name) continue;
    lines.push_back(std::move(line));
    wanted.push_back(std::move(c));
  }
  // Which cookies go to the address is libcurl's call, as for the transfers; they are told
  // in the store's order, longer paths first.
  std::string matched;
  std::string error;
  if (lines.empty() || !matchCookies(lines, address, &matched, &error) || matched.empty())
    return false;
  // A multiset, because two stored cookies may share name and value; each match consumes one.
  std::multiset<std::string> going;
  // Splits "a=1; b=2" into "a=1" and "b=2".
  for (size_t start = 0; start < matched.size();) {
    size_t end = matched.find("; ", start);
    if (end == std::string::npos) end = matched.size();
    going.insert(matched.substr(start, end - start));
    start = end + 2;
  }
  // Stable, so cookies with equal path lengths keep the jar's order.
  std::stable_sort(wanted.begin(), wanted.end(), [](const StoredCookie& a, const StoredCookie& b) {
    return a.path.size() > b.path.size();
  });
  std::string text;
  for (const StoredCookie& c : wanted) {
    const auto it = going.find(c.name + '=' + c.value);
    if (it == going.end()) continue;
    going.erase(it);
    if (!text.empty()) text += "; ";
    text += c.name + '=' + c.value;
  }
  // The zero byte needs room too; on success *size excludes it.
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
  // Detached: emptying the jar is all there is to do.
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
  // A later change after the interval, or flush, writes what is pending.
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
