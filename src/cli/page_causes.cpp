/*
 * Builds the sentences that explain why an album page gave the walk nothing. pageFailure picks its
 * wording from the transfer's stage, status and tries. emptyListingCause parses the listing body
 * as JSON and tells a refusal with the service's message apart from an album that lists nothing.
 */
#include "cli/page_causes.h"

#include <nlohmann/json.hpp>

#include "base/codepage.h"

namespace velmorin {
namespace {

// A count of 0 or 1 reads "once", so a failure counted with no tries still reads naturally; 3
// gives "3 times".
std::string times(int n) {
  if (n <= 1) return "once";
  if (n == 2) return "twice";
  return std::to_string(n) + " times";
}

// A JSON member as text: strings as they are, numbers as written; "" when absent.
std::string member(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return "";
  // Anything but a string is dumped as JSON, so a numeric code 42 reads "42" and a boolean reads
  // "true".
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

std::string pageFailure(const std::string& page, const TransferOutcome& outcome) {
  // Only an answered status outside 200..299 is an HTTP failure; an answered 2xx falls through to
  // the "no whole answer" wording.
  if (outcome.stage == TransferStage::answered && (outcome.status < 200 || outcome.status > 299))
    return page + " answered " + statusWords(outcome) + " " + times(outcome.tries);
  const std::string cause = outcome.cause.empty() ? "no answer" : outcome.cause;
  const std::string tries = outcome.tries > 1 ? " (" + std::to_string(outcome.tries) + " tries)"
                                              : "";
  if (outcome.stage == TransferStage::notSent)
    return page + " could not be reached: " + cause + tries;
  return page + " got no whole answer: " + cause + tries;
}

std::string emptyListingCause(const Text& body, const std::string& owner, bool haveLogin) {
  // Digits only: "1234" gets no note; "ab12" or "" does.
  const bool numeric = !owner.empty() && owner.find_first_not_of("0123456789") == std::string::npos;
  const std::string idNote = numeric ? ""
                                     : "; the user id " + owner +
                                           " is not a number, as the service's user ids are";
  // Parsing without exceptions: a body that is not JSON, such as an HTML page, yields a discarded
  // value, which is not an object.
  const auto json = nlohmann::json::parse(toUtf8(body), nullptr, false);
  if (!json.is_object()) {
    if (!haveLogin) return "there is no login, and the album listing's answer is not a listing";
    return "the album listing's answer is not a listing: the login is probably not valid" + idNote;
  }
  const auto result = json.find("result");
  if (result != json.end() && result->is_boolean() && !result->get<bool>()) {
    const std::string msg = member(json, "msg"), code = member(json, "code");
    const std::string said = msg.empty() && code.empty()
                                 ? ""
                                 : " (the service said \"" + msg + "\"" +
                                       (code.empty() ? "" : ", code " + code) + ")";
    if (!haveLogin) return "there is no login" + said + idNote;
    return "the listing answered but held no photo: the login is probably not valid" + said +
           idNote;
  }
  return "the listing says the album of user " + owner +
         " holds no photo: it is empty or does not exist" + idNote;
}

}  // namespace velmorin
