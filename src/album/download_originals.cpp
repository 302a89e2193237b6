/*
 * Walks an album's originals through three kinds of page. Page 1 of the listing gives the first
 * photo's id. That photo's detail page gives the album id and the comma-separated ids of all
 * photos. The large-image page of each id gives the image address, and that address goes to
 * savePhoto as photo n, or failPhoto receives the reason. When a page yields nothing,
 * pageGaveNothing decides: a non-empty answer ends the walk, and an empty one lets it go on with
 * what was found.
 */
#include "album/album_link.h"
#include "album/album_walks.h"
#include "album/request_stamp.h"
#include "album/save_photo.h"
#include "album/walk_host.h"
#include "album/walk_page.h"
#include "album/walk_session_cookie.h"
#include "base/codepage.h"
#include "settings/settings.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

// The ids a detail page may list: far more than any album holds, and a page can no longer
// make the walk hold millions of them.
constexpr int kMostPhotoIds = 100000;

// The first kMostPhotoIds members of a comma-separated id list.
TextArray cappedIds(const Text& list, bool* capped) {
  size_t end = 0;
  int ids = 0;
  while (end != std::string::npos && ids < kMostPhotoIds) {
    // The first search starts at 0 and each later search starts after the last comma. For "a,b,c"
    // with a cap of 2, commas are found at 1 and 3, the loop stops with ids at 2, and textLeft
    // keeps "a,b".
    end = list.bytes().find(',', end == 0 && ids == 0 ? 0 : end + 1);
    ++ids;
  }
  *capped = end != std::string::npos;
  return splitText(*capped ? textLeft(list, static_cast<int>(end)) : list, Text(","));
}

}  // namespace

void downloadOriginals() {
  const WalkTarget walk = startWalk(WalkKind::originals);
  const Text link = walk.host->link();
  const Text base = albumBase();
  const Text userId = userIdFromLink(link, base);
  Text albumId;

  // albumId is still empty here and in the detail address. It is set only from the detail page,
  // for the large-image pages.
  const Text listingUrl = joinText({base, "photos/get_all?uid=", userId, "&album_id=", albumId,
                                    "&count=30&page=1&type=3&__rnd=", requestStamp()});
  TransferOutcome outcome;
  const Text listing = walkPage(*walk.host, {.url = listingUrl, .cookies = walkSessionCookie()},
                                &outcome);
  const Text firstPhotoId = textBetween(listing, Text("photo_id\":\""), Text("\",\"pic_host\":\""));
  if (firstPhotoId.empty() &&
      !walk.host->pageGaveNothing(WalkPage::listing, 0, toUtf8(listingUrl), outcome, listing)
           .empty())
    return;

  const Text detailUrl = joinText(
      {base, userId, "/talbum/detail/photo_id/", firstPhotoId, "/album_id/", albumId});
  const Text detail = walkPage(*walk.host, {.url = detailUrl, .cookies = walkSessionCookie()},
                               &outcome);
  albumId = textBetween(detail, Text("album_id\":\""), Text("\",\"uid\":"));
  const Text photoIdList = textBetween(detail, Text("album_photo_ids: ["),
                                       Text("],\r\n        photo_info:"));
  if (photoIdList.empty() &&
      !walk.host->pageGaveNothing(WalkPage::detail, 0, toUtf8(detailUrl), outcome, detail).empty())
    return;

  bool capped = false;
  const TextArray photoIds = cappedIds(photoIdList, &capped);
  if (capped)
    walk.host->warning("the detail page lists more than " + std::to_string(kMostPhotoIds) +
                       " photos: only the first " + std::to_string(kMostPhotoIds) + " are walked");
  const int count = photoIds.count();
  walk.host->albumCounted(count);
  // Photos are numbered from 1, as photoIds.member is read. The loop also ends as soon as the walk
  // is stopped.
  for (int n = 1; n <= count && !walk.host->walkStopped(); ++n) {
    const Text largeUrl = joinText(
        {base, userId, "/wbphotos/large/photo_id/", photoIds.member(n), "/album_id/", albumId});
    const Text page = walkPage(*walk.host, {.url = largeUrl, .cookies = walkSessionCookie()},
                               &outcome);
    const Text imageAddress = textBetween(page, Text("src=\""), Text("\" onload=\""));
    std::string failure;
    if (imageAddress.empty())
      failure = walk.host->pageGaveNothing(WalkPage::largeImage, n, toUtf8(largeUrl), outcome,
                                           page);
    if (failure.empty())
      savePhoto(walk, n, imageAddress, photoIds.member(n), true, 100);
    else
      failPhoto(walk, n, photoIds.member(n), failure);
  }
}

}  // namespace velmorin
