/*
 * Decides whether a pasted address names a user of the service: readProfileLink trims blanks,
 * splits the address, requires an http or https scheme and a service host, then reads the path
 * segments into a user id, vanity name, display name or topic, and reads the query's sub-album
 * choice only for those. A failing step gives the default link, notProfile with an empty value.
 */
#include "album/profile_link.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/parsed_url.h"

namespace velmorin {
namespace {

bool allDigits(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A name the service lets people choose for their profile address; the service's own
// first path names are not one.
bool vanityShaped(const std::string& s) {
  // The service's own first path names; a single segment equal to one of these, compared
  // case-sensitively, is no vanity name.
  static const char* const reserved[] = {
      "u",   "p",   "n",  "profile", "ajax",     "login", "signup",  "search",
      "hot", "set", "tv", "at",      "messages", "fav",   "friends", "newlogin"};
  for (const char* name : reserved)
    if (s == name) return false;
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-';
  });
}

// Splits on '/' and drops empty pieces: "/u//123/" gives {"u", "123"}; the loop runs once more
// with start at the path's size, so a last piece without a trailing slash is kept.
std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool serviceHost(const AddressParts& parts, const std::string& webHost) {
  if (!webHost.empty()) {
    std::string named = parts.host + (parts.port.empty() ? "" : ":" + parts.port);
    std::string wanted = webHost;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (named == wanted) return true;
  }
  std::string host = parts.host;
  if (host.rfind("www.", 0) == 0 || host.rfind("m.", 0) == 0) host.erase(0, host.find('.') + 1);
  return host == "weibo.com" || host == "weibo.cn";
}

// Every pair beginning tabtype=album- overwrites the choice, so the last wins: album-3 gives index
// 3, album-all gives all, while album-0 or a seven-digit number becomes a title; the six-digit cap
// keeps stoi within int.
SubAlbumChoice choiceOf(const std::string& query) {
  SubAlbumChoice choice;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = std::min(query.find('&', start), query.size());
    const std::string pair = query.substr(start, end - start);
    start = end + 1;
    const std::string key = "tabtype=album-";
    if (pair.rfind(key, 0) != 0) continue;
    const std::string which = percentDecoded(pair.substr(key.size()));
    if (which.empty()) continue;
    if (which == "all") {
      choice.kind = SubAlbumChoice::Kind::all;
    } else if (allDigits(which) && which.size() <= 6 && std::stoi(which) >= 1) {
      choice.kind = SubAlbumChoice::Kind::index;
      choice.index = std::stoi(which);
    } else {
      choice.kind = SubAlbumChoice::Kind::title;
      choice.title = which;
    }
  }
  return choice;
}

ProfileLink user(ProfileLinkKind kind, std::string value) {
  ProfileLink link;
  link.kind = kind;
  link.value = std::move(value);
  return link;
}

ProfileLink fromPath(std::vector<std::string> parts) {
  if (!parts.empty() && parts.back() == "home") parts.pop_back();
  // Callers check the length first (10 or more, or 16 or more digits), so the cut never starts
  // before the string: p/1005051234567890 gives 1234567890.
  const auto lastTen = [](const std::string& digits) { return digits.substr(digits.size() - 10); };
  if (parts.size() == 1) {
    const std::string& name = parts[0];
    if (allDigits(name) && name.size() >= 10) return user(ProfileLinkKind::userId, lastTen(name));
    if (vanityShaped(name)) return user(ProfileLinkKind::vanityName, name);
    return {};
  }
  // A topic page (its id is 100808 and a hash) under any sub-page.
  if (parts.size() >= 2 && parts[0] == "p" && parts[1].rfind("100808", 0) == 0)
    return user(ProfileLinkKind::topic, parts[1]);
  if (parts.size() != 2) return {};
  const std::string& head = parts[0];
  const std::string& id = parts[1];
  if ((head == "u" || head == "profile") && allDigits(id)) return user(ProfileLinkKind::userId, id);
  if (head == "p" && allDigits(id) && id.size() >= 16)
    return user(ProfileLinkKind::userId, lastTen(id));
  if (head == "n") {
    std::string name = percentDecoded(id);
    if (!name.empty() && name.find('\0') == std::string::npos)
      return user(ProfileLinkKind::displayName, name);
  }
  return {};
}

// An all-blank text gives the empty string.
std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  const std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

ProfileLink readProfileLink(const std::string& pasted, const std::string& webHost) {
  const auto parts = splitAddress(trimmed(pasted));
  if (!parts || (parts->scheme != "http" && parts->scheme != "https") ||
      !serviceHost(*parts, webHost))
    return {};
  ProfileLink link = fromPath(segments(parts->path));
  if (link.kind != ProfileLinkKind::notProfile) link.albums = choiceOf(parts->query);
  return link;
}

}  // namespace velmorin
