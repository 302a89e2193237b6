#pragma once
// The photo wall walk: a profile's wall (getImageWall) page by page in its order, then its
// sub-albums (getAlbumDetail), every picture once by its id, through the installed walk host
// (walk_host.h) and its folder for the walk's kind.
#include <chrono>
#include <optional>
#include <string>

#include "album/profile_link.h"
#include "album/walk_host.h"

namespace velmorin {

class WallSession;

// The user a profile link names: its id, or why there is none.
struct WallUser {
  std::string uid{};        // digits; "" when there is none
  std::string problem{};    // why not, in plain words (a topic page, a name the service lacks)
  bool needsLogin = false;  // the service wants a login to answer
};

// readProfileLink with the configured web base's host counted as the service's.
ProfileLink readPastedProfileLink(const std::string& pasted);

// The id of link's user; a vanity or display name is asked of the service
// (/ajax/profile/info?custom= or ?screen_name=).
WallUser resolveWallUser(WallSession& session, const ProfileLink& link);

// Images fetched at once from the image host while a wall walk waits between its API calls:
// both front ends, so that the images come inside the pauses the service wants.
inline constexpr int kWallImageConnections = 4;

struct WallOptions {
  WalkKind kind = WalkKind::originals;  // previews: the /mw690/ renditions
  bool videos = true;                   // a live photo's video beside its still
  // The wall and each sub-album end at the first page whose pictures the record all holds:
  // new pictures come first.
  bool update = false;
  // Images fetched at once while the walk goes on asking the API; 1: one after another, on
  // the walk's thread, in the wall's order.
  int connections = 1;
  // A wall that reaches its end (not only one the service stops giving pages of) reads the
  // post of its last picture when no post time is known yet, so the end can say how far
  // back it went. False for a front end that says nothing at a clean end.
  bool reachAtEnd = true;
};

struct WallEnd {
  std::string trouble{};    // why the walk stopped before the end; "" when it went through
  bool needsLogin = false;  // it stopped because the service wants a login
  bool stopped = false;     // it stopped because the host said so (a full disk)
  int wallPages = 0;        // wall pages asked
  // The oldest post time the walk saw: how far back the wall went. When the wall ended (or
  // the service stopped giving pages) and no post was read, the post of the last picture
  // seen is asked for it once; a hidden post or a failed call leaves it unknown.
  std::optional<std::chrono::sys_seconds> oldest{};
};

// Walks uid's wall as albums selects: none, the wall then every sub-album; all, every
// sub-album; an index or title, that one sub-album.
WallEnd walkWall(WallSession& session, const std::string& uid, const SubAlbumChoice& albums,
                 const WallOptions& options);

// " (the wall went back to a post of 2025-10-17)" when the end knows its oldest post time
// (UTC), "" otherwise: what both front ends add to a stop or an end.
std::string wallReach(const WallEnd& end);

}  // namespace velmorin
