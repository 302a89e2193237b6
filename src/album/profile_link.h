#pragma once
// A profile link of the service as people paste it: the user it names (an id, or a name the
// service must resolve) and which of the user's sub-albums `?tabtype=album-…` selects.
#include <string>

namespace velmorin {

enum class ProfileLinkKind {
  userId,       // value: the user id (digits)
  vanityName,   // value: the link's name, for /ajax/profile/info?custom=
  displayName,  // value: the UTF-8 display name, for /ajax/profile/info?screen_name=
  topic,        // a topic page (p/100808…): names no user
  notProfile,   // not a profile link (an old album link, another site, no user in it)
};

// `?tabtype=album-<n>` / `album-<title>` / `album-all`; none for anything else.
struct SubAlbumChoice {
  enum class Kind { none, index, title, all };
  Kind kind = Kind::none;
  int index = 0;      // 1-based, for index
  std::string title;  // UTF-8, for title
};

struct ProfileLink {
  ProfileLinkKind kind = ProfileLinkKind::notProfile;
  std::string value;
  SubAlbumChoice albums;
};

// Reads a pasted profile link: scheme http, https or none; host weibo.com or weibo.cn with an
// optional "www." or "m." prefix (or webHost, "host" or "host:port", when given: the
// configured web base's); any query and fragment; an optional trailing "/home"; blanks around
// the text. Paths: u/<id>, profile/<id>, <id> (10 digits or more: the last 10), a shorter
// all-digit or other single name (vanity), p/<page id> (last 10 digits; 100808… a topic),
// n/<display name> (percent-decoded).
ProfileLink readProfileLink(const std::string& pasted, const std::string& webHost = {});

}  // namespace velmorin
