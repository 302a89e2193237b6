#pragma once
// The web API's requests as the photo wall walk asks them: the session they carry (the login
// as it was given, else a guest session the service hands out and the program keeps between
// runs, apart from the login), the request lines the API wants, and what an answer says
// about the session.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/text_types.h"
#include "net/page/request_page.h"
#include "platform/transfer_policy.h"

namespace velmorin {

class WalkHost;

struct ApiAnswer {
  enum class End {
    answered,    // an answer came: see status and body
    needsLogin,  // the service sent the request to its login page
    failed,      // no usable answer: no session could be made, it ended too often, ...
  };
  End end = End::failed;
  long status = 0;
  std::string body{};                  // the answer's bytes as received (UTF-8 JSON)
  std::string cause{};                 // why it failed, in plain words; "" when answered
  std::optional<double> retryAfter{};  // seconds a 414 asks to wait
  int tries = 1;                       // how many times the last request was asked
};

class WallSession {
 public:
  // guestFile: where a guest session is kept between runs ("" keeps none). The login is
  // the process-wide session cookie when it holds one (a SUB cookie); it goes only where
  // the walks' cookie scope admits.
  explicit WallSession(std::filesystem::path guestFile);

  // Who hears of each page's end and waits for the back-offs; nullptr: nobody, plain sleeps.
  void setHost(WalkHost* host) { host_ = host; }
  // The pacing and retries of the API calls when no process-wide policy is installed (the
  // desktop program, whose old album walks must keep their single try); its waits go to the
  // host. nullopt: one try, no pause.
  void setPolicy(std::optional<TransferPolicy> policy) { policy_ = std::move(policy); }
  bool usingLogin() const { return login_; }

  // GET webBase() + pathAndQuery with the API's request lines; profilePath ("u/<uid>") names
  // the profile page the request comes from (its Referer). An ended guest session is renewed (at
  // most twice in a row), a 432 renews it once, a 414 is asked again after a back-off within the
  // retries of the transfer policy (the installed one, else the session's own).
  ApiAnswer get(const std::string& pathAndQuery, const std::string& profilePath);

  // Makes a new guest session (genvisitor2 and crossdomain, the older genvisitor and
  // incarnate flow when that gives none) and keeps it in the guest file. False with why.
  bool renewGuest(std::string* why);

  // The cookie text of the guest session as it stands ("" when none).
  const Text& guestCookies() const { return guest_; }

 private:
  ApiAnswer once(const std::string& url, const std::string& profilePath);
  void keepGuest();
  const TransferPolicy* policy() const;
  // One try of request, through the walk host when there is one (its page hooks), as a
  // result the transfer policy can judge.
  TransferResult askOnce(PageRequest request) const;
  // ask, paced and retried by the session's own policy when no process-wide one is
  // installed; once otherwise.
  TransferOutcome paced(const std::string& url, const std::function<TransferResult()>& ask) const;

  // What a guest flow gathers: the session's cookies, the last status line and body.
  struct GuestFlow {
    Text cookies;
    Text status;
    Bytes bytes;
  };
  // One request of a guest flow, paced and retried as the API calls are.
  void askGuest(GuestFlow& flow, const PageRequest& request) const;
  // Today's flow: genvisitor2, then crossdomain with the tid it gave.
  void visitorFlow(GuestFlow& flow) const;
  // The older flow: genvisitor, then the incarnation of its tid.
  void olderVisitorFlow(GuestFlow& flow) const;

  std::filesystem::path guestFile_;
  WalkHost* host_ = nullptr;
  std::optional<TransferPolicy> policy_;
  bool login_ = false;
  Text guest_;
};

// The user agent of the web API's and image hosts' requests: a current desktop browser's,
// as the service's own pages send it.
inline constexpr const char* kBrowserAgentLine =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Chrome/131.0.0.0 Safari/537.36";

// The file a guest session is kept in: beside the stored login, never in it.
std::filesystem::path defaultGuestSessionFile();

}  // namespace velmorin
