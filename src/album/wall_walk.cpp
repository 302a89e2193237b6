/*
 * Walks a profile's photo wall and then the chosen sub-albums through WallSession::get, reads each
 * page, and hands every picture not yet seen to a WallSaver for the walk's kind. walkWall builds
 * one Walk and asks the wall first, which gives the sub-album list even when the wall's own
 * pictures are not saved, then each chosen sub-album in turn. Items that need their post fetch it
 * through post, which caches answers by id and tracks the oldest post time. seen_ keeps each
 * picture id to one save across the whole walk, and reach runs last to ask the final item's post
 * when no post time was found. resolveWallUser turns a pasted link into the numeric user id the
 * walk needs.
 */
#include "album/wall_walk.h"

#include <map>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "album/wall_answers.h"
#include "album/wall_photos.h"
#include "album/wall_session.h"
#include "platform/parsed_url.h"
#include "settings/settings.h"

namespace velmorin {
namespace {

// What stopped an API call, or "" when it answered 200.
std::string troubleOf(const ApiAnswer& answer, const std::string& what, WallEnd* end) {
  if (answer.end == ApiAnswer::End::needsLogin) {
    end->needsLogin = true;
    return "this album needs a login";
  }
  if (answer.end == ApiAnswer::End::failed) return what + ": " + answer.cause;
  // A non-200 answer names its status and, when retried, the count: "the wall answered HTTP 414 3
  // times".
  if (answer.status != 200)
    return what + " answered HTTP " + std::to_string(answer.status) +
           (answer.tries > 1 ? " " + std::to_string(answer.tries) + " times" : "");
  return "";
}

class Walk {
 public:
  Walk(WallSession& session, std::string uid, const WallOptions& options)
      : session_(session),
        uid_(std::move(uid)),
        options_(options),
        saver_(startWalk(options.kind), options.connections) {
    // The session's requests and back-off waits go through the same host that saves the pictures;
    // the setting stays on the session after the walk.
    session_.setHost(saver_.walk().host);
  }

  // Pages of the wall (album empty) or of one sub-album to their end. False when the walk
  // must stop.
  bool pages(const SubAlbum* album, bool save, std::vector<SubAlbum>* albums) {
    // Each page's answer gives the cursor of the next. Only the wall's first page asks
    // has_album=true, and only the first page's album list is taken.
    std::string cursor = "0";
    for (bool first = true;; first = false) {
      if (stopped()) return false;
      const std::string path = album == nullptr
                                   ? "ajax/profile/getImageWall?uid=" + uid_ +
                                         "&sinceid=" + percentEncoded(cursor) +
                                         (first ? "&has_album=true" : "")
                                   : "ajax/profile/getAlbumDetail?uid=" + uid_ +
                                         "&containerid=" + percentEncoded(album->containerId) +
                                         "&since_id=" + percentEncoded(cursor);
      const ApiAnswer answer = session_.get(path, "u/" + uid_);
      // Counts every wall page asked, including one that fails.
      if (album == nullptr) ++end_.wallPages;
      const std::string what = album == nullptr ? "the wall" : "the sub-album " + album->title;
      end_.trouble = troubleOf(answer, what, &end_);
      if (!end_.trouble.empty()) return false;
      const WallPage page = readWallPage(answer.body, cursor);
      if (page.state != AnswerState::ok) {
        end_.trouble = what + " gave no page";
        return false;
      }
      if (albums != nullptr && first) *albums = page.albums;
      // A wall walk that saves nothing needs only the first page's album list.
      if (!save) return true;
      if (album == nullptr) walkedWall_ = true;
      int pictures = 0, kept = 0;
      for (const WallItem& item : page.items) {
        // The wall's last item tells how far back it went; the sub-albums' only without it.
        if (!item.mid.empty() && (album == nullptr || !walkedWall_)) lastMid_ = item.mid;
        if (!take(item, &pictures, &kept) || stopped()) return false;
      }
      // Everything of this page was there already: what follows is older and there too, and
      // the wall's end was not reached.
      if (options_.update && pictures > 0 && kept == pictures) {
        endedAtKnownPage_ = true;
        return true;
      }
      if (page.ended) return true;
      cursor = page.nextCursor;
    }
  }

  WallEnd& end() { return end_; }

  // How far back the walk went when no post told it: the last item's post, asked once and
  // paced like any API call. Not after a stop (a full disk), a login the service wants, a
  // post that did not answer (the service gives pages, but no posts), an --update walk that
  // ended at a page the record holds, or a clean end when not asked for.
  void reach() {
    // Nothing is asked once a post time is known or there is no last item.
    if (end_.oldest || lastMid_.empty() || end_.needsLogin || endedAtKnownPage_ || postFailed_ ||
        stopped())
      return;
    // At a clean end the post is asked only when the options want it.
    if (end_.trouble.empty() && !options_.reachAtEnd) return;
    // A failure of this call leaves the date out; it never becomes the walk's trouble.
    WallEnd ignored;
    post(lastMid_, &ignored);
  }

 private:
  // The host stopped the walk (a full disk): no page or picture after this one.
  bool stopped() {
    // Once the host stops the walk it stays stopped, even if the host later says otherwise.
    if (saver_.walk().host->walkStopped()) end_.stopped = true;
    return end_.stopped;
  }

  // The post of mid, asked once. Nothing when the walk must stop: *failure says why.
  const PostAnswer* post(const std::string& mid, WallEnd* failure) {
    // A failed post is not cached, while a refused one is.
    if (auto it = posts_.find(mid); it != posts_.end()) return &it->second;
    const ApiAnswer answer = session_.get(
        "ajax/statuses/show?id=" + percentEncoded(mid) + "&isGetLongText=true", "u/" + uid_);
    PostAnswer read;
    // A 4xx that came back, including a 414 still there after the retries, makes the post refused
    // rather than the walk's trouble.
    if (answer.end == ApiAnswer::End::answered && answer.status != 200 &&
        answer.status / 100 == 4) {
      read.state = AnswerState::refused;  // a post the service does not give (a bad id)
    } else {
      failure->trouble = troubleOf(answer, "the post " + mid, failure);
      if (!failure->trouble.empty()) {
        postFailed_ = true;
        return nullptr;
      }
      read = readPostAnswer(answer.body);
    }
    // Keeps the earliest creation time of any post read.
    if (read.createdAt && (!end_.oldest || *read.createdAt < *end_.oldest))
      end_.oldest = read.createdAt;
    return &posts_.emplace(mid, std::move(read)).first->second;
  }

  std::string imageAddress(const std::string& pid, const std::string& named) const {
    // A post's named address wins; for previews it is converted, and an empty conversion falls
    // back to the built one. With no usable address a pid "abc" with no known extension gives
    // imageBase() + "large/abc.jpg".
    const bool previews = options_.kind == WalkKind::previews;
    if (!named.empty()) {
      std::string address = previews ? previewAddress(named) : named;
      if (!address.empty()) return address;
    }
    const std::string extension = pictureExtension(pid);
    return imageBase() + (previews ? "mw690/" : "large/") + pid + "." +
           (extension.empty() ? "jpg" : extension);
  }

  void count(bool wasKept, int* pictures, int* kept) {
    ++*pictures;
    if (wasKept) ++*kept;
  }

  void picture(const std::string& pid, const std::string& mid, const std::string& named,
               const PostAnswer* from, const std::string& video, int* pictures, int* kept) {
    // A pid already saved in this walk, on the wall or in any sub-album, is skipped and not
    // counted.
    if (!seen_.insert(pid).second) return;
    WallFile file{.pid = pid,
                  .address = imageAddress(pid, named),
                  .extension = pictureExtension(pid),
                  .mid = from != nullptr && !from->mid.empty() ? from->mid : mid};
    if (from != nullptr) file.postTime = from->createdAt;
    count(saver_.save(file), pictures, kept);
    // A live photo's video is saved only for originals with videos on; it is counted like a
    // picture in the update check.
    if (options_.videos && !video.empty() && options_.kind == WalkKind::originals) {
      WallFile movie{.pid = pid,
                     .address = video,
                     .extension = "mov",
                     .video = true,
                     .mid = file.mid,
                     .postTime = file.postTime};
      count(saver_.save(movie), pictures, kept);
    }
  }

  bool take(const WallItem& item, int* pictures, int* kept) {
    // Items that need no post are saved by their pid alone.
    if (!item.needsPost()) {
      picture(item.pid, item.mid, "", nullptr, "", pictures, kept);
      return true;
    }
    // A known pid spares the post request.
    if (!item.pid.empty() && seen_.count(item.pid)) return true;
    const PostAnswer* answer = item.mid.empty() ? nullptr : post(item.mid, &end_);
    // A post call that failed stops the walk; an item without a mid just has no post.
    if (answer == nullptr && !end_.trouble.empty()) return false;
    if (answer != nullptr && answer->state == AnswerState::hidden) {
      // Each hidden post is warned of once per walk, however many items name it.
      if (toldHidden_.insert(item.mid).second)
        saver_.walk().host->warning("the post " + item.mid +
                                    " may not be seen (error 20112): its pictures are skipped");
      return true;
    }
    bool found = false;
    if (answer != nullptr && answer->state == AnswerState::ok) {
      for (const PostPicture& p : answer->pictures) {
        // An item naming a pid takes only that picture of the post; one naming none takes every
        // picture.
        if (!item.pid.empty() && p.pid != item.pid) continue;
        found = true;
        const bool live = p.kind == PictureKind::livePhoto;
        picture(p.pid, item.mid, p.original, answer, live ? p.video : "", pictures, kept);
      }
    }
    // A post that did not answer still leaves the picture its id names.
    if (!found && !item.pid.empty()) picture(item.pid, item.mid, "", nullptr, "", pictures, kept);
    if (!found && item.pid.empty())
      saver_.walk().host->warning("the post " + item.mid + " named no picture");
    return true;
  }

  WallSession& session_;
  std::string uid_;
  WallOptions options_;
  WallSaver saver_;
  WallEnd end_;
  // Every pid saved so far in this walk.
  std::set<std::string> seen_;
  std::set<std::string> toldHidden_;
  // Post answers by mid, so a post named by several items is asked once.
  std::map<std::string, PostAnswer> posts_;
  std::string lastMid_;  // the post of the last item seen ("" none)
  bool walkedWall_ = false;
  // Set when an update walk stopped at a page the record already holds; reach then asks nothing.
  bool endedAtKnownPage_ = false;
  bool postFailed_ = false;
};

}  // namespace

std::string wallReach(const WallEnd& end) {
  if (!end.oldest) return "";
  // Flooring to days gives the UTC date of the oldest post time.
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(*end.oldest)};
  char text[64];
  std::snprintf(text, sizeof text, " (the wall went back to a post of %04d-%02u-%02u)",
                static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

ProfileLink readPastedProfileLink(const std::string& pasted) {
  const std::optional<ParsedUrl> base = parseUrl(webBase());
  // The configured base counts as the service's host by host and port; an unparsable base passes
  // "".
  return readProfileLink(pasted, base ? base->host + ":" + std::to_string(base->port) : "");
}

WallUser resolveWallUser(WallSession& session, const ProfileLink& link) {
  // A plain id is taken as given without asking the service; topic pages and non-profile links
  // fail at once.
  switch (link.kind) {
    case ProfileLinkKind::userId: return {.uid = link.value};
    case ProfileLinkKind::topic:
      return {.problem =
                  "the link names a topic page, not a user: paste a profile link such "
                  "as https://weibo.com/u/1234567890"};
    case ProfileLinkKind::notProfile: return {.problem = "the link names no user"};
    default: break;
  }
  const bool vanity = link.kind == ProfileLinkKind::vanityName;
  // A vanity name is asked with custom= and a Referer of the name itself; any other name with
  // screen_name= and a Referer under "n/".
  const ApiAnswer answer = session.get(
      "ajax/profile/info?" + std::string(vanity ? "custom=" : "screen_name=") +
          percentEncoded(link.value),
      vanity ? percentEncoded(link.value) : "n/" + percentEncoded(link.value));
  WallEnd end;
  // A 4xx answer still has its body read, so a service that rejects an unknown name ends at "knows
  // no user"; other troubles, and login needs, are returned as they are.
  if (std::string trouble = troubleOf(answer, "the profile " + link.value, &end);
      !trouble.empty() && answer.status / 100 != 4)
    return {.problem = trouble, .needsLogin = end.needsLogin};
  const nlohmann::json json = nlohmann::json::parse(answer.body, nullptr, false);
  std::string uid;
  if (json.is_object() && json.contains("data") && json["data"].is_object() &&
      json["data"].contains("user") && json["data"]["user"].is_object()) {
    const nlohmann::json& user = json["data"]["user"];
    // idstr is preferred; a numeric id is spelled out by dump.
    if (user.contains("idstr") && user["idstr"].is_string())
      uid = user["idstr"];
    else if (user.contains("id") && user["id"].is_number_integer())
      uid = user["id"].dump();
  }
  // Only a non-empty string of digits is a user id.
  if (uid.empty() || uid.find_first_not_of("0123456789") != std::string::npos)
    return {.problem = "the service knows no user named " + link.value};
  return {.uid = uid};
}

WallEnd walkWall(WallSession& session, const std::string& uid, const SubAlbumChoice& albums,
                 const WallOptions& options) {
  Walk walk(session, uid, options);
  std::vector<SubAlbum> list;
  // Asking for no sub-album walks the wall's pages and saves them; otherwise the wall is read for
  // its first page's album list only.
  const bool wall = albums.kind == SubAlbumChoice::Kind::none;
  if (!walk.pages(nullptr, wall, &list)) {
    walk.reach();
    return walk.end();
  }
  std::vector<SubAlbum> chosen;
  if (albums.kind == SubAlbumChoice::Kind::index) {
    // The index is 1-based; one out of range chooses nothing.
    if (albums.index >= 1 && albums.index <= static_cast<int>(list.size()))
      chosen.push_back(list[static_cast<std::size_t>(albums.index - 1)]);
  } else if (albums.kind == SubAlbumChoice::Kind::title) {
    // A title may match several sub-albums, and each is walked.
    for (const SubAlbum& album : list)
      if (album.title == albums.title) chosen.push_back(album);
  } else {
    chosen = list;
  }
  // The trouble lists what exists, such as "(it has 2: Trips, Pets)"; with the wall walked, an
  // empty choice is no trouble.
  if (chosen.empty() && !wall) {
    std::string titles;
    for (const SubAlbum& album : list) titles += (titles.empty() ? "" : ", ") + album.title;
    walk.end().trouble = "the profile has no such sub-album (it has " +
                         std::to_string(list.size()) + (titles.empty() ? "" : ": " + titles) + ")";
    return walk.end();
  }
  // The first sub-album that fails ends the walk; later ones are not asked.
  for (const SubAlbum& album : chosen)
    if (!walk.pages(&album, true, nullptr)) break;
  walk.reach();
  return walk.end();
}

}  // namespace velmorin
