/*
 * Carries the web API's GET requests with either the process-wide login cookies or a guest
 * session, and sorts each answer into answered, needs login or failed. get loops over once, which
 * builds the request lines and sends a single request through askOnce, paced and retried by paced.
 * When no guest session is held or the service ended it, renewGuest runs visitorFlow and, if that
 * yields no SUB cookie, olderVisitorFlow, both through askGuest. The constructor fixes login_ and
 * loads a kept guest session only without a login; guest_ changes when an answer sets cookies or a
 * renewal succeeds, and keepGuest writes it out each time.
 */
#include "album/wall_session.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "album/walk_host.h"
#include "album/walk_page.h"
#include "album/walk_session_cookie.h"
#include "base/codepage.h"
#include "cookies/latest_cookie_value.h"
#include "cookies/shared_cookie_text.h"
#include "platform/cookie_store.h"
#include "platform/header_block.h"
#include "platform/parsed_url.h"
#include "platform/photo_files.h"
#include "platform/transfer_policy.h"
#include "settings/settings.h"

namespace velmorin {
namespace {

// get renews an ended guest session this many times, so the third ended answer in a row ends the
// call: renewals go 0 to 1 to 2, then the check matches.
constexpr int kRenewalsInARow = 2;

std::string escaped(const std::string& text) { return percentEncoded(text); }

std::string randomFraction() {
  // One engine per thread, seeded once, so threads never share generator state.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  // A draw is reduced modulo 10^16, so the fraction has up to 16 digits with no leading zeros
  // kept: a draw of 42 gives "0.42".
  return "0." + std::to_string(engine() % 10000000000000000ULL);
}

// Reads the leading decimal digits and stops at the first other byte: "404 Not Found" gives 404,
// while an empty text or one starting with a non-digit gives 0, which once treats as no answer.
long statusNumber(const Text& statusText) {
  long status = 0;
  for (char c : statusText.bytes()) {
    if (c < '0' || c > '9') break;
    status = status * 10 + (c - '0');
  }
  return status;
}

// The JSON object inside a JSONP answer "callback({...});".
nlohmann::json jsonpData(const std::string& body) {
  // The first '(' and the last ')' are taken, so parentheses inside the JSON stay in it; a missing
  // pair or a ')' before the '(' gives null.
  const auto open = body.find('(');
  const auto close = body.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close <= open) return {};
  // Parsing without exceptions turns a malformed body into a discarded value, which fails
  // is_object and yields null.
  nlohmann::json json = nlohmann::json::parse(body.substr(open + 1, close - open - 1), nullptr,
                                              false);
  if (!json.is_object() || !json.contains("data") || !json["data"].is_object()) return {};
  return json["data"];
}

// Strings come back as their text and numbers or booleans as their JSON spelling (a tid of 12
// gives "12", true gives "true"); absent members, nulls, arrays and objects give "", which callers
// read as missing.
std::string member(const nlohmann::json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) return "";
  const nlohmann::json& value = object[name];
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number() || value.is_boolean()) return value.dump();
  return "";
}

// A session the service ended: {"ok":-100,...} at status 200.
bool endedAnswer(const std::string& body) {
  // Only an integer ok of -100 counts; a non-JSON body or -100.0 does not.
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  return json.is_object() && json.contains("ok") && json["ok"].is_number_integer() &&
         json["ok"].get<long long>() == -100;
}

bool isLoginPage(const std::string& location) {
  return location.find("login.sina.com.cn") != std::string::npos;
}

// The guest page of the passport host (where an ended session is sent).
bool isGuestPage(const std::string& location) {
  return location.find("/visitor/visitor") != std::string::npos ||
         location.find("passport.weibo.com/visitor") != std::string::npos;
}

// Waits on the host when there is one.
void waitSeconds(WalkHost* host, double seconds) {
  // Seconds are truncated to whole milliseconds; a host gets every pause, even 0 ms, while a plain
  // sleep is skipped for non-positive waits.
  const int ms = static_cast<int>(seconds * 1000);
  if (host != nullptr)
    host->pause(ms);
  else if (ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

std::filesystem::path defaultGuestSessionFile() {
  return std::filesystem::path(CookieStore::filePath()).parent_path() / "guest-session.txt";
}

WallSession::WallSession(std::filesystem::path guestFile) : guestFile_(std::move(guestFile)) {
  // With a login the guest file is never read; an empty path also skips it.
  login_ = !latestCookieValue(sessionCookie().read(), Text("SUB")).empty();
  if (login_ || guestFile_.empty()) return;
  // Only the first line is read: keepGuest writes the cookie text and a newline, which getline
  // drops. A missing file leaves kept empty.
  std::ifstream in(guestFile_);
  std::string kept;
  std::getline(in, kept);
  guest_ = Text::fromBytes(std::move(kept));
  // A kept session without its SUB is no session.
  if (latestCookieValue(guest_, Text("SUB")).empty()) guest_.clear();
}

void WallSession::keepGuest() {
  if (guestFile_.empty()) return;
  // A failure to create the directory is not reported here.
  std::error_code ignored;
  std::filesystem::create_directories(guestFile_.parent_path(), ignored);
  // Owner-only: a guest session is a credential of sorts.
  replaceFile(guestFile_.string(), guest_.bytes() + "\n", 0600);
}

ApiAnswer WallSession::once(const std::string& url, const std::string& profilePath) {
  // A guest request carries a copy of guest_, so cookies the answer sets land in local; only
  // afterwards does a changed copy replace guest_.
  Text local = guest_;
  CookieRef cookies = login_ ? walkSessionCookie() : CookieRef(local);
  std::string lines = kBrowserAgentLine;
  lines += "\r\nAccept: application/json, text/plain, */*\r\nX-Requested-With: XMLHttpRequest";
  lines += "\r\nReferer: ";
  lines += webBase();
  lines += profilePath;
  // The XSRF token cookie, when the chosen cookies hold one, is echoed as a request header.
  if (const Text token = latestCookieValue(cookies.read(), Text("XSRF-TOKEN")); !token.empty()) {
    lines += "\r\nX-XSRF-TOKEN: ";
    lines += token.bytes();
  }
  Text status, location, headers;
  Bytes bytes;
  PageRequest request{.url = Text::fromBytes(url),
                      .cookies = cookies,
                      .headers = Text::fromBytes(std::move(lines)),
                      .responseHeaders = &headers,
                      .noRedirect = true,
                      .location = &location,
                      .statusText = &status,
                      .responseBytes = &bytes};
  // Each try clears the outputs first, so a retry never mixes its status, location or body with an
  // earlier try's.
  const auto ask = [&] {
    status.clear();
    location.clear();
    headers.clear();
    bytes.clear();
    return askOnce(request);
  };
  const TransferOutcome outcome = paced(url, ask);
  // The file is rewritten only when the answer changed the guest cookies, not on every call.
  if (!login_ && local != guest_) {
    guest_ = local;
    keepGuest();
  }
  ApiAnswer answer{.end = ApiAnswer::End::answered, .status = statusNumber(status)};
  answer.tries = outcome.tries;
  answer.body.assign(bytes.begin(), bytes.end());
  // The checks run in order: no status at all, then a login redirect, then an ended session. A 302
  // whose Location holds "/visitor/visitor", or a 200 body with ok -100, both become status -100,
  // the value get reads as an ended session.
  if (answer.status == 0) {
    answer.end = ApiAnswer::End::failed;
    answer.cause = status.empty() ? "no answer" : status.bytes();
  } else if (isLoginPage(location.bytes())) {
    answer.end = ApiAnswer::End::needsLogin;
  } else if ((answer.status / 100 == 3 && isGuestPage(location.bytes())) ||
             (answer.status == 200 && endedAnswer(answer.body))) {
    answer.end = ApiAnswer::End::failed;
    answer.cause = "session ended";
    answer.status = -100;
  }
  // Retry-After is read only for 414, the status get waits on.
  if (answer.status == 414) {
    if (const auto value = answerHeaderValue(headers.view(), "Retry-After"))
      answer.retryAfter = retryAfterSeconds(*value, std::time(nullptr));
  }
  return answer;
}

TransferResult WallSession::askOnce(PageRequest request) const {
  TransferOutcome outcome;
  if (host_ != nullptr) {
    walkPage(*host_, std::move(request), &outcome);
  } else {
    request.transfer = &outcome;
    requestPage(request);
  }
  TransferResult result;
  // Only the outcome part of the result is filled; other fields keep their defaults.
  static_cast<TransferOutcome&>(result) = outcome;
  return result;
}

TransferOutcome WallSession::paced(const std::string& url,
                                   const std::function<TransferResult()>& ask) const {
  // The installed policy, when there is one, already paces and retries every transfer.
  if (transferPolicy() != nullptr || !policy_) return ask();
  // A copy, so adding a wait never changes policy_ in this const method; a wait the policy already
  // has is kept.
  TransferPolicy own = *policy_;
  if (!own.wait && host_ != nullptr)
    own.wait = [host = host_](double seconds) { waitSeconds(host, seconds); };
  return runWithPolicy(own, url, ask);
}

const TransferPolicy* WallSession::policy() const {
  // The installed policy wins; nullptr when neither exists, and get then never retries a 414.
  if (const TransferPolicy* installed = transferPolicy()) return installed;
  return policy_ ? &*policy_ : nullptr;
}

ApiAnswer WallSession::get(const std::string& pathAndQuery, const std::string& profilePath) {
  const std::string url = webBase() + pathAndQuery;
  int renewals = 0, rateTries = 0;
  bool renewedFor432 = false;
  std::string why;
  for (;;) {
    // A guest session is made at the top of each pass when none is held, which is also how
    // clearing guest_ below forces a renewal.
    if (!login_ && guest_.empty() && !renewGuest(&why))
      return {.cause = "no guest session could be made: " + why};
    ApiAnswer answer = once(url, profilePath);
    if (answer.status == -100) {
      // A login cannot be renewed here, so its end is reported as a login need.
      if (login_) return {.end = ApiAnswer::End::needsLogin, .cause = "the login has ended"};
      if (renewals == kRenewalsInARow)
        return {.cause = "the service ended the guest session " + std::to_string(renewals + 1) +
                         " times in a row"};
      ++renewals;
      guest_.clear();
      continue;
    }
    // One renewal per get call: a second 432 is returned as the answer.
    if (answer.status == 432 && !login_ && !renewedFor432) {
      // Risk control clears with a fresh guest session.
      renewedFor432 = true;
      guest_.clear();
      continue;
    }
    const TransferPolicy* policy = this->policy();
    // rateTries counts 414 retries over the whole call, across renewals; the wait is Retry-After
    // when given, else backoffSeconds with the try number.
    if (answer.status == 414 && policy != nullptr && rateTries < policy->retries) {
      ++rateTries;
      waitSeconds(host_, answer.retryAfter.value_or(backoffSeconds(rateTries, 0.5)));
      continue;
    }
    return answer;
  }
}

void WallSession::askGuest(GuestFlow& flow, const PageRequest& request) const {
  // A 414 (the service's rate limit) counts as passing here, where no answer is read further.
  paced(toUtf8(request.url), [&] {
    // Both are cleared on every request of a flow, including those that do not fill them.
    flow.status.clear();
    flow.bytes.clear();
    TransferResult result = askOnce(request);
    if (result.stage == TransferStage::answered && result.status == 414) {
      result.passing = true;
      result.cause = statusWords(result);
    }
    return result;
  });
}

void WallSession::visitorFlow(GuestFlow& flow) const {
  const std::string base = passportBase();
  const std::string wanted = webBase();
  // A form POST whose JSONP answer gives tid, subp and sub for the second request; cookies from
  // both requests gather in flow.cookies.
  askGuest(
      flow,
      {.url = Text::fromBytes(base + "visitor/genvisitor2"),
       .method = 1,
       .body = Text::fromBytes(
           "cb=visitor_gray_callback&ver=20250916&tid=&from=weibo&webdriver=false&return_url=" +
           escaped(wanted)),
       .cookies = flow.cookies,
       .headers = Text::fromBytes(
           std::string(kBrowserAgentLine) +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nReferer: " + base +
           "visitor/visitor?entry=miniblog&a=enter&url=" + escaped(wanted)),
       .statusText = &flow.status,
       .responseBytes = &flow.bytes});
  const nlohmann::json data = jsonpData(std::string(flow.bytes.begin(), flow.bytes.end()));
  const std::string tid = member(data, "tid");
  // Without a tid the flow stops, and renewGuest finds no SUB.
  if (tid.empty()) return;
  askGuest(
      flow,
      {.url = Text::fromBytes(base + "visitor/visitor?a=crossdomain&t=" + escaped(tid) + "&sp=" +
                              escaped(member(data, "subp")) + "&s=" + escaped(member(data, "sub")) +
                              "&from=weibo&_rand=" + randomFraction() + "&url=" + escaped(wanted)),
       .cookies = flow.cookies,
       .headers = Text::fromBytes(kBrowserAgentLine),
       .noRedirect = true});
}

void WallSession::olderVisitorFlow(GuestFlow& flow) const {
  const std::string base = passportBase();
  askGuest(flow, {.url = Text::fromBytes(base + "visitor/genvisitor"),
                  .method = 1,
                  .body = Text("cb=gen_callback&fp=%7B%7D"),
                  .cookies = flow.cookies,
                  .headers = Text::fromBytes(std::string(kBrowserAgentLine) +
                                             "\r\nContent-Type: application/x-www-form-urlencoded"),
                  .statusText = &flow.status,
                  .responseBytes = &flow.bytes});
  const nlohmann::json data = jsonpData(std::string(flow.bytes.begin(), flow.bytes.end()));
  const std::string tid = member(data, "tid");
  if (tid.empty()) return;
  const std::string confidence = member(data, "confidence");
  // Confidence is padded to three digits: "95" becomes "095", a missing one becomes "100", a
  // longer one stays as it is.
  std::string c = confidence.empty() ? "100" : confidence;
  if (c.size() < 3) c.insert(0, 3 - c.size(), '0');
  askGuest(flow,
           {.url = Text::fromBytes(base + "visitor/visitor?a=incarnate&t=" + escaped(tid) + "&w=" +
                                   (member(data, "new_tid") == "true" ? "3" : "2") + "&c=" + c +
                                   "&gc=&cb=cross_domain&from=weibo&_rand=" + randomFraction()),
            .cookies = flow.cookies,
            .headers = Text::fromBytes(kBrowserAgentLine),
            .noRedirect = true});
}

bool WallSession::renewGuest(std::string* why) {
  GuestFlow flow;
  visitorFlow(flow);
  // The older flow starts with no cookies, so nothing left by the failed flow is mixed in.
  if (latestCookieValue(flow.cookies, Text("SUB")).empty()) {
    flow.cookies.clear();
    olderVisitorFlow(flow);
  }
  if (latestCookieValue(flow.cookies, Text("SUB")).empty()) {
    *why = flow.status.empty()
               ? "the passport host gave no session"
               : "the passport host answered " + flow.status.bytes() + " without a session";
    return false;
  }
  // The whole cookie text of the flow becomes the guest session.
  guest_ = flow.cookies;
  keepGuest();
  return true;
}

}  // namespace velmorin
