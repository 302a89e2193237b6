#include "cli/browser_cookies.h"

#include "cli/album_session.h"
#include "cli/browser_profile.h"
#include "cli/chromium_cookies.h"
#include "cli/firefox_cookies.h"
#include "cookies/merge_cookies.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

// Sealed cookies enter the match with this value followed by their index, so that only
// the values libcurl would send are decrypted.
const std::string kSealedMark = "velmorin-sealed-";

bool hasLineBreakOrTab(const std::string& s) {
  return s.find_first_of("\t\r\n") != std::string::npos;
}

}  // namespace

bool albumSessionFromBrowser(const std::string& spec, Text* cookieText, std::string* error) {
  BrowserProfile profile;
  if (!findBrowserProfile(spec, &profile, error)) return false;
  BrowserJar jar;
  const bool read = profile.kind == BrowserKind::Firefox
                        ? readFirefoxCookies(profile.folder, &jar, error)
                        : readChromiumCookies(profile.folder, profile.browser, &jar, error);
  if (!read) return false;

  std::vector<std::string> lines;
  for (size_t i = 0; i < jar.cookies.size(); ++i) {
    StoredCookie c = jar.cookies[i].cookie;
    if (!jar.cookies[i].sealed.empty()) c.value = kSealedMark + std::to_string(i);
    // A field with a tab or line break would not stay one line of the jar.
    if (c.domain.empty() || hasLineBreakOrTab(c.domain + c.path + c.name + c.value)) continue;
    lines.push_back(netscapeLine(c));
  }
  Text matched;
  if (!albumSessionFrom(lines, &matched, error)) return false;

  Text opened;
  const TextArray members = splitText(matched, ";");
  for (const Text& raw : members.members()) {
    const Text member = trimText(raw);
    if (member.empty()) continue;
    const size_t eq = member.find('=');
    const Text name = member.substr(0, eq);
    Text value = eq == Text::npos ? Text() : member.substr(eq + 1);
    if (value.rfind(kSealedMark, 0) == 0) {
      const BrowserCookie& sealed = jar.cookies[std::stoul(value.substr(kSealedMark.size()))];
      std::string why;
      const auto plain = jar.unseal ? jar.unseal(sealed, &why) : std::nullopt;
      if (!plain) {
        *error = "cannot decrypt the cookie " + sealed.cookie.name + " of " +
                 sealed.cookie.domain + " in " + profile.folder + ": " + why;
        return false;
      }
      if (!isSendableCookiePair(*plain)) {
        *error = "the cookie " + sealed.cookie.name + " of " + sealed.cookie.domain + " in " +
                 profile.folder + " decrypts to bytes that are no cookie value";
        return false;
      }
      value = *plain;
    }
    if (!opened.empty()) opened += "; ";
    opened += name + "=" + value;
  }
  *cookieText = opened;
  return true;
}

}  // namespace velmorin
