#include "album/album_link.h"
#include "album/album_walks.h"
#include "album/photo_folders.h"
#include "album/request_stamp.h"
#include "album/save_photo.h"
#include "album/walk_session_cookie.h"
#include "net/page/request_page.h"
#include "platform/window_runtime.h"
#include "settings/settings.h"
#include "text/text_ops.h"

namespace velmorin {

void downloadOriginals() {
  // What a killed walk left in the folder goes before this walk adds its own.
  windowRuntime().removeStaleTemporaryFiles(windowRuntime().runDirectory() + originalsFolder());
  const Text link = windowRuntime().linkText();
  const Text base = albumBase();
  const Text userId = userIdFromLink(link, base);
  Text albumId;

  const Text listingUrl = joinText({base, "photos/get_all?uid=", userId, "&album_id=", albumId,
                                    "&count=30&page=1&type=3&__rnd=", requestStamp()});
  const Text listing = requestPage(listingUrl, walkSessionCookie());
  const Text firstPhotoId = textBetween(listing, "photo_id\":\"", "\",\"pic_host\":\"");

  const Text detailUrl = joinText(
      {base, userId, "/talbum/detail/photo_id/", firstPhotoId, "/album_id/", albumId});
  const Text detail = requestPage(detailUrl, walkSessionCookie());
  albumId = textBetween(detail, "album_id\":\"", "\",\"uid\":");
  const Text photoIdList = textBetween(detail, "album_photo_ids: [", "],\r\n        photo_info:");

  const TextArray photoIds = splitText(photoIdList, ",");
  const int count = photoIds.count();
  windowRuntime().albumPhotoIds(photoIds);
  for (int n = 1; n <= count; ++n) {
    const Text largeUrl = joinText(
        {base, userId, "/wbphotos/large/photo_id/", photoIds.member(n), "/album_id/", albumId});
    const Text page = requestPage(largeUrl, walkSessionCookie());
    const Text imageAddress = textBetween(page, "src=\"", "\" onload=\"");
    savePhoto(n, imageAddress, originalsFolder(), true, 100);
  }
}

}  // namespace velmorin
