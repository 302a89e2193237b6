#include "cli/wall_runs.h"

#include <cstdio>
#include <optional>

#include "album/photo_folders.h"
#include "album/profile_link.h"
#include "album/wall_session.h"
#include "album/wall_walk.h"
#include "base/codepage.h"
#include "platform/transfer_policy.h"
#include "settings/settings.h"

namespace velmorin {
namespace {

constexpr int kUsageError = 2;
constexpr int kFailed = 1;

ProfileLink readLink(const std::string& link) { return readPastedProfileLink(link); }

int say(int code, const std::string& message) {
  std::fprintf(stderr, "velmorin-cli: %s\n", message.c_str());
  return code;
}

// The wall's API calls wait a random 1-2 s unless --sleep-request says otherwise; the old
// walks keep their own pauses.
class WallPacing {
 public:
  explicit WallPacing(bool given) {
    const TransferPolicy* installed = transferPolicy();
    if (given || installed == nullptr) return;
    saved_ = *installed;
    TransferPolicy paced = *installed;
    paced.requestSleepMin = 1;
    paced.requestSleepMax = 2;
    setTransferPolicy(paced);
  }
  ~WallPacing() {
    if (saved_) setTransferPolicy(saved_);
  }
  WallPacing(const WallPacing&) = delete;
  WallPacing& operator=(const WallPacing&) = delete;

 private:
  std::optional<TransferPolicy> saved_;
};

}  // namespace

void addWallOptions(CLI::App& app, WallFlags& flags) {
  app.add_flag("--update", flags.update,
               "profile links: end the wall and each sub-album at the first page whose "
               "pictures the folder's record all holds (new pictures come first)");
  app.add_flag("--no-videos", flags.noVideos,
               "profile links: leave out the videos of live photos (saved as <pid>.mov "
               "beside the still by default)");
}

bool isProfileLink(const std::string& link) {
  return readLink(link).kind != ProfileLinkKind::notProfile;
}

std::string profileLinkProblem(const std::string& link) {
  if (readLink(link).kind == ProfileLinkKind::topic)
    return link +
           " is a topic page, not a user: give a profile link such as "
           "https://weibo.com/u/1234567890";
  return "";
}

int walkProfile(AlbumRuns& runs, const WallFlags& flags, const std::string& link) {
  const ProfileLink profile = readLink(link);
  if (const std::string problem = profileLinkProblem(link); !problem.empty())
    return say(kUsageError, problem);
  WallPacing pacing(flags.sleepRequestGiven);
  WallSession session(defaultGuestSessionFile());
  const WallUser user = resolveWallUser(session, profile);
  if (user.needsLogin)
    return say(kFailed,
               "this album needs a login: give one with --cookies FILE or "
               "--cookies-from-browser BROWSER");
  if (user.uid.empty()) return say(kUsageError, link + ": " + user.problem);

  const WalkOptions& options = runs.options();
  std::filesystem::path pictures = runs.destination() /
                                   std::filesystem::path(std::string(kPicturesFolderName));
  if (!options.flat) pictures /= user.uid;
  const AlbumFolders folders{.owner = user.uid,
                             .originals = pictures / std::string(kOriginalsFolderName),
                             .previews = pictures / std::string(kPreviewsFolderName)};
  const WallOptions wall{.kind = options.previews ? WalkKind::previews : WalkKind::originals,
                         .videos = !flags.noVideos,
                         .update = flags.update,
                         .connections = kWallImageConnections};
  return runs.walkInto(folders, fromUtf8(link), [&] {
    const WallEnd end = walkWall(session, user.uid, profile.albums, wall);
    const std::string reach = wallReach(end);
    if (end.needsLogin)
      return say(kFailed,
                 "this album needs a login: give one with --cookies FILE or "
                 "--cookies-from-browser BROWSER");
    if (!end.trouble.empty()) return say(kFailed, "the walk stopped: " + end.trouble + reach);
    // The runtime says why (a full disk) as it does for the album walks.
    if (end.stopped) return 0;
    if (!reach.empty()) say(0, "the wall ended" + reach);
    return 0;
  });
}

}  // namespace velmorin
