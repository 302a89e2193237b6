#include "album/linked_walk.h"

#include "album/album_walks.h"
#include "album/wall_session.h"
#include "album/wall_walk.h"
#include "base/codepage.h"
#include "platform/transfer_policy.h"

namespace velmorin {
namespace {

// The API calls' pacing and retries, as velmorin-cli's defaults: a random 1-2 s before each
// call, 3 retries. Only the wall's own calls carry them: the old album walks keep their
// single try.
constexpr int kApiRetries = 3;
constexpr double kApiPauseMin = 1, kApiPauseMax = 2;
constexpr const char* kLoginFirst = "this album needs a login: log in first";

// One row for a walk that could not go on: the link, failed, and why; shown: the row says
// why beside its status (a walk that stopped early).
void failedRow(WalkHost& host, const std::string& link, int number, const std::string& why,
               bool shown = false) {
  const PhotoJob job{.number = number, .address = link};
  host.photoStarted(job);
  host.photoEnded(job, {.status = PhotoStatus::failed, .cause = why, .causeShown = shown});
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
  session.setPolicy(TransferPolicy{
      .retries = kApiRetries, .requestSleepMin = kApiPauseMin, .requestSleepMax = kApiPauseMax});
  const WallUser user = resolveWallUser(session, profile);
  if (user.uid.empty()) {
    if (user.needsLogin)
      failedRow(host, link, 1, kLoginFirst, true);
    else
      failedRow(host, link, 1, user.problem);
    return;
  }
  // The images come on several connections inside the API's pauses, as in velmorin-cli. A
  // clean end shows no line here, so only a stop asks how far back the wall went.
  const WallEnd end = walkWall(
      session, user.uid, profile.albums,
      {.kind = kind, .connections = kWallImageConnections, .reachAtEnd = false});
  if (!end.trouble.empty()) {
    failedRow(host, link, 0, (end.needsLogin ? kLoginFirst : end.trouble) + wallReach(end), true);
  }
}

}  // namespace velmorin
