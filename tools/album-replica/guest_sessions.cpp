/*
 * Imitates a visitor-session service. POST genvisitor2 issues a session id (sub), records its tid
 * and sets the SUB and SUBP cookies, while genvisitor issues one but only returns the tid. A later
 * /visitor/visitor call looks the tid up and either redirects with the cookies (crossdomain, which
 * also checks s and sp) or returns them in a script (incarnate). sessionOf then recognises a
 * request's SUB cookie, and countCall meters calls per session against the limit from
 * setCallLimit. Both maps, tid to sub and sub to call count, share one mutex.
 */
#include "guest_sessions.h"

#include "image_bytes.h"

namespace velmorin::replica {
namespace {

const char* kGuestPage =
    "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>Sina Visitor System</title>"
    "</head><body><script>/* visitor */</script></body></html>\r\n";

// SUBP is a fixed prefix plus the sub, so crossdomain can check sp by recomputing it.
std::string subpOf(const std::string& sub) { return "0033WrSXqPxfM72-Ws9jqgMF55529P9D9W" + sub; }

void setSessionCookies(httplib::Response& res, const std::string& sub) {
  res.headers.emplace("Set-Cookie", "SUB=" + sub + "; path=/; HttpOnly");
  res.headers.emplace("Set-Cookie", "SUBP=" + subpOf(sub) + "; path=/");
}

}  // namespace

// Returns the value of the first name= piece across all Cookie headers, trimming only leading
// spaces. A missing cookie and an empty value both give "". The '=' in the comparison keeps SUBP
// from matching a search for SUB.
std::string cookieValue(const httplib::Request& req, const std::string& name) {
  for (size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
    const std::string line = req.get_header_value("Cookie", i);
    size_t pos = 0;
    while (pos < line.size()) {
      size_t end = line.find(';', pos);
      if (end == std::string::npos) end = line.size();
      std::string pair = line.substr(pos, end - pos);
      pair.erase(0, pair.find_first_not_of(' '));
      if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
      pos = end + 1;
    }
  }
  return {};
}

std::string GuestSessions::issue() {
  // The counter makes subs distinct; the first is _2AkGuest1Replica. Each issued sub starts with a
  // zero count, and sessionOf relies on that entry to recognise it.
  const std::string sub = "_2AkGuest" + std::to_string(++issued_) + "Replica";
  std::lock_guard lock(mutex_);
  calls_[sub] = 0;
  return sub;
}

bool GuestSessions::serve(const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  if (path == "/visitor/genvisitor2" && req.method == "POST") {
    const std::string sub = issue();
    const std::string tid = "tid" + sub;
    {
      std::lock_guard lock(mutex_);
      tids_[tid] = sub;
    }
    // The JSONP wrapper is named by cb when given.
    const std::string cb = req.has_param("cb") ? req.get_param_value("cb")
                                               : "visitor_gray_callback";
    setSessionCookies(res, sub);
    res.set_content(cb + "({\"retcode\":20000000,\"msg\":\"succ\",\"data\":{\"sub\":\"" + sub +
                        "\",\"subp\":\"" + subpOf(sub) + "\",\"tid\":\"" + tid + "\"}});",
                    "application/javascript; charset=utf-8");
  } else if (path == "/visitor/genvisitor" && req.method == "POST") {
    // This also issues and records a session, but sets no cookies; the sub is reachable only
    // through its tid.
    const std::string sub = issue();
    const std::string tid = "tid" + sub;
    {
      std::lock_guard lock(mutex_);
      tids_[tid] = sub;
    }
    res.set_content(
        "window.gen_callback && gen_callback({\"retcode\":20000000,\"msg\":\"succ\","
        "\"data\":{\"tid\":\"" +
            tid + "\",\"new_tid\":true,\"confidence\":100}});",
        "application/javascript; charset=utf-8");
  } else if (path == "/visitor/visitor") {
    const std::string a = req.get_param_value("a");
    std::string sub;
    {
      std::lock_guard lock(mutex_);
      auto it = tids_.find(req.get_param_value("t"));
      if (it != tids_.end()) sub = it->second;
    }
    // All three must agree: a known tid, s equal to its sub, and sp equal to that sub's SUBP. The
    // redirect goes to url, or to origin_ plus "/" when url is empty.
    if (a == "crossdomain" && !sub.empty() && req.get_param_value("s") == sub &&
        req.get_param_value("sp") == subpOf(sub)) {
      setSessionCookies(res, sub);
      const std::string url = req.get_param_value("url");
      res.status = 302;
      res.set_header("Location", url.empty() ? origin_ + "/" : url);
    } else if (a == "incarnate" && !sub.empty()) {
      setSessionCookies(res, sub);
      res.set_content(
          "window.cross_domain && cross_domain({\"retcode\":20000000,\"msg\":\"succ\","
          "\"data\":{\"sub\":\"" +
              sub + "\",\"subp\":\"" + subpOf(sub) + "\"}});",
          "application/javascript; charset=utf-8");
    } else {
      // An unknown tid or any other action falls back to the plain guest page.
      res.set_content(kGuestPage, "text/html; charset=utf-8");
    }
  } else {
    return false;
  }
  return true;
}

std::string GuestSessions::sessionOf(const httplib::Request& req) const {
  const std::string sub = cookieValue(req, "SUB");
  if (sub.empty()) return {};
  // The login cookie value counts as a session even though it was never issued.
  if (sub == kLoginCookieValue) return sub;
  std::lock_guard lock(mutex_);
  return calls_.count(sub) ? sub : std::string();
}

bool GuestSessions::countCall(const std::string& sub) {
  std::lock_guard lock(mutex_);
  // operator[] adds an unknown sub at 0 before the increment, so the login session is metered too.
  // With a limit of 3, calls 1–3 pass and the 4th fails; a limit of 0 means no limit.
  const int made = ++calls_[sub];
  return limit_ == 0 || made <= limit_;
}

void GuestSessions::setCallLimit(int calls) {
  std::lock_guard lock(mutex_);
  limit_ = calls;
  // Every count restarts at 0, so the new limit applies from the next call.
  for (auto& [sub, made] : calls_) made = 0;
}

}  // namespace velmorin::replica
