#pragma once
// The per-user cookie store shared by the file engine, the login browser and the login
// capture, and by every process of the program: the desktop program's login serves
// velmorin-cli. Cookies live in $XDG_DATA_HOME/velmorin/cookies.txt (default
// ~/.local/share/velmorin/), Netscape format with "#HttpOnly_", mode 0600; session cookies
// too, as entries with expiry 0. Every write takes the store's lock, reads the file again and
// applies only what this process changed since it last read or wrote it, so two processes
// never undo each other's logins. A file that exists but cannot be read (not readable, not a
// regular file, over 16 MiB) is never replaced: the store then starts empty and keeps its
// changes in memory. At most kMaxStoredCookies cookies are kept. Thread-safe.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/text_types.h"
#include "platform/cookie_lines.h"

namespace velmorin {

inline constexpr std::size_t kMaxStoredCookies = 3000;

struct CurlJar;  // platform/curl_jar.h

class CookieStore {
 public:
  // The process-wide store, loaded from the cookie file on first use.
  static CookieStore& instance();

  // Adds or replaces the cookie of that name, domain and path; an expiry in the past
  // removes it. Changes reach the file before the call returns.
  void add(const StoredCookie& cookie);
  void remove(const std::string& name, const std::string& domain, const std::string& path);
  // Every live cookie.
  std::vector<StoredCookie> cookies() const;

  // The cookies that apply to address (scheme, host and path; the port is ignored), as
  // pairs name=value joined by "; ", longest path first; only the cookie `name` when it
  // is not empty; HttpOnly cookies only when includeHttpOnly; secure ones only for https.
  // Writes the text and a zero byte into buffer. Fails when no cookie applies or when
  // text and zero byte do not fit in *size bytes (then *size = bytes needed).
  bool read(const std::string& address, const std::string& name, bool includeHttpOnly, char* buffer,
            std::uint32_t* size) const;

  // Forgets every cookie (session ones too) and loads the file again from the current
  // environment, attached to it again: for tests and for a new user profile.
  void reload();
  // Where the cookies are kept, from the current environment.
  static std::string filePath();
  // Why the file is left alone (see above), or empty when the store reads and writes it.
  std::string fileProblem() const;
  // From now on the store neither reads nor writes the file: it starts empty and lives in
  // memory only (a front end that takes its login from elsewhere).
  void detachFromFile();
  // Forgets every cookie and empties the file (a logout). False, with the reason, when the
  // file is left alone or could not be written.
  bool clear(std::string* error);

  // For the transfer layer: the libcurl jar this store is (platform/curl_jar.h), and the
  // note that a response set cookies through it. The file is brought up to date at most
  // once a second for these (a server may set a cookie with every answer), and by flush.
  const CurlJar& curlJar() const { return *jar_; }
  void cookiesChangedByTransfer();
  // Writes what transfers changed and is not in the file yet; for a front end about to end.
  void flush();

  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

 private:
  CookieStore();
  ~CookieStore();
  // Each of these: the caller holds mutex_.
  std::vector<std::string> netscapeLines() const;
  CookieLines jar() const;  // the live cookies libcurl holds, canonical
  void apply(const std::string& line);
  // Brings the jar, which holds ours, to what the file now holds (other processes' writes).
  void adopt(const CookieLines& ours, const CookieLines& file);
  void save();
  void load();

  std::unique_ptr<CurlJar> jar_;
  bool attached_ = true;  // reads and writes the file
  bool pending_ = false;  // transfers changed cookies since the last save
  std::chrono::steady_clock::time_point lastSave_{};
  std::string problem_;  // why the file is left alone
  CookieLines base_;     // the cookies as of the last read or write of the file
  mutable std::mutex mutex_;
};

}  // namespace velmorin
