#include "album/album_link.h"
#include "album/album_walks.h"
#include "album/request_stamp.h"
#include "album/save_photo.h"
#include "album/walk_host.h"
#include "album/walk_page.h"
#include "album/walk_session_cookie.h"
#include "settings/settings.h"
#include "text/text_ops.h"

namespace velmorin {

void downloadOriginals() {
  const WalkTarget walk = startWalk(WalkKind::originals);
  const Text link = walk.host->link();
  const Text base = albumBase();
  const Text userId = userIdFromLink(link, base);
  Text albumId;

  const Text listingUrl = joinText({base, "photos/get_all?uid=", userId, "&album_id=", albumId,
                                    "&count=30&page=1&type=3&__rnd=", requestStamp()});
  const Text listing = walkPage(*walk.host, {.url = listingUrl, .cookies = walkSessionCookie()});
  const Text firstPhotoId = textBetween(listing, "photo_id\":\"", "\",\"pic_host\":\"");

  const Text detailUrl = joinText(
      {base, userId, "/talbum/detail/photo_id/", firstPhotoId, "/album_id/", albumId});
  const Text detail = walkPage(*walk.host, {.url = detailUrl, .cookies = walkSessionCookie()});
  albumId = textBetween(detail, "album_id\":\"", "\",\"uid\":");
  const Text photoIdList = textBetween(detail, "album_photo_ids: [", "],\r\n        photo_info:");

  const TextArray photoIds = splitText(photoIdList, ",");
  const int count = photoIds.count();
  walk.host->albumCounted(count);
  for (int n = 1; n <= count; ++n) {
    const Text largeUrl = joinText(
        {base, userId, "/wbphotos/large/photo_id/", photoIds.member(n), "/album_id/", albumId});
    const Text page = walkPage(*walk.host, {.url = largeUrl, .cookies = walkSessionCookie()});
    const Text imageAddress = textBetween(page, "src=\"", "\" onload=\"");
    savePhoto(walk, n, imageAddress, photoIds.member(n), true, 100);
  }
}

}  // namespace velmorin
