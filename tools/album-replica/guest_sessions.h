#pragma once
// The service's guest ("visitor") sessions on its passport host: genvisitor2 then
// crossdomain, or the older genvisitor then incarnate; and which session a request carries.
#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace velmorin::replica {

class GuestSessions {
 public:
  explicit GuestSessions(std::string origin) : origin_(std::move(origin)) {}
  // Answers /visitor/... requests; false for other paths.
  bool serve(const httplib::Request& req, httplib::Response& res);

  // The SUB cookie of the request when it is the login's or a guest session's this replica
  // handed out (and not ended); "" otherwise.
  std::string sessionOf(const httplib::Request& req) const;
  // Counts one API call of session sub and tells whether the session is still alive: with
  // a limit of N calls, call N+1 finds it ended (and it stays ended).
  bool countCall(const std::string& sub);
  void setCallLimit(int calls);  // 0 = no limit; every session's count starts again

 private:
  std::string issue();  // a new guest SUB value, registered
  std::string origin_;
  std::atomic<int> issued_{0};
  mutable std::mutex mutex_;
  std::map<std::string, int> calls_;         // by SUB: API calls made
  std::map<std::string, std::string> tids_;  // tid -> SUB handed out for it
  int limit_ = 0;
};

// The value of cookie `name` in the request's Cookie lines, "" when absent.
std::string cookieValue(const httplib::Request& req, const std::string& name);

}  // namespace velmorin::replica
