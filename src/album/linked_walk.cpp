#include "album/linked_walk.h"

#include "album/album_walks.h"
#include "album/wall_session.h"
#include "album/wall_walk.h"
#include "base/codepage.h"

namespace velmorin {
namespace {

// One row for a walk that could not go on: the link, failed, and why.
void failedRow(WalkHost& host, const std::string& link, int number, const std::string& why) {
  const PhotoJob job{.number = number, .address = link};
  host.photoStarted(job);
  host.photoEnded(job, {.status = PhotoStatus::failed, .cause = why});
}

}  // namespace

void walkLinked(WalkKind kind) {
  WalkHost& host = walkHost();
  const std::string link = toUtf8(host.link());
  const ProfileLink profile = readPastedProfileLink(link);
  if (profile.kind == ProfileLinkKind::notProfile) {
    if (kind == WalkKind::originals) {
      downloadOriginals();
    } else {
      downloadPreviews();
    }
    return;
  }
  WallSession session(defaultGuestSessionFile());
  session.setHost(&host);
  const WallUser user = resolveWallUser(session, profile);
  if (user.uid.empty()) {
    failedRow(host, link, 1,
              user.needsLogin ? "this album needs a login: log in first" : user.problem);
    return;
  }
  const WallEnd end = walkWall(session, user.uid, profile.albums, {.kind = kind});
  if (!end.trouble.empty()) {
    const std::string reach = end.oldest ? " (the wall went back to a post of " +
                                               postDate(*end.oldest) + ")"
                                         : "";
    failedRow(host, link, 0, end.trouble + reach);
  }
}

}  // namespace velmorin
