#include "album/album_link.h"
#include "album/album_walks.h"
#include "album/listing_lines.h"
#include "album/request_stamp.h"
#include "album/save_photo.h"
#include "album/walk_host.h"
#include "album/walk_page.h"
#include "album/walk_session_cookie.h"
#include "base/codepage.h"
#include "settings/settings.h"
#include "text/regex_matcher.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

constexpr int kPhotosPerPage = 30;
constexpr const char* kClosingKey = "\",\"pic_pid\"";

// A listing entry "pic_host":"http:\/\/host","pic_name":"a.jpg","pic_pid" becomes the
// address of its 690-pixel rendition, http://host/mw690/a.jpg.
Text previewAddress(const Text& match) {
  Text address = replaceText(match, Text("pic_host\":\""), Text(""), 1, std::nullopt, true);
  address = replaceText(address, Text("\",\"pic_pid\""), Text(""), 1, std::nullopt, true);
  address = replaceText(address, Text("\",\"pic_name\":\""), Text("/mw690/"), 1, std::nullopt,
                        true);
  return replaceText(address, Text("\\"), Text(""), 1, std::nullopt, true);
}

// A listing that answered: a 2xx status and a whole JSON object. A failed request, an error
// page or a body cut short says nothing about where the album ends.
bool wholeListing(const Text& status, const Text& answer) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (status.size() < 3 || status[0] != '2' || !digit(status[1]) || !digit(status[2])) return false;
  const auto first = answer.bytes().find_first_not_of(" \t\r\n");
  const auto last = answer.bytes().find_last_not_of(" \t\r\n");
  return first != std::string::npos && last > first && answer[first] == '{' && answer[last] == '}';
}

}  // namespace

void downloadPreviews() {
  const WalkTarget walk = startWalk(WalkKind::previews);
  RegexMatcher matcher;
  const Text base = albumBase();
  const Text albumId;
  // Every page is asked, also past the album's end, unless the front end wants the walk to
  // end with the album: the listing says nothing about its size.
  const bool stopAtEnd = walk.host->stopAtAlbumEnd();
  for (int pageNumber = 1; pageNumber <= kLastListingPage; ++pageNumber) {
    walk.host->listingPage(pageNumber, kLastListingPage);
    const Text userId = userIdFromLink(walk.host->link(), base);
    const Text url = joinText({base, "photos/get_all?uid=", userId, "&album_id=", albumId,
                               "&count=30&page=", numberToText(pageNumber),
                               "&type=3&__rnd=", requestStamp()});
    Text status;
    TransferOutcome outcome;
    const Text answer = walkPage(
        *walk.host, {.url = url, .cookies = walkSessionCookie(), .statusText = &status}, &outcome);
    // The pattern sees only what it can match: any page then costs time linear in its size.
    matcher.create(Text("pic_host\":\".*?") + Text::fromBytes(kClosingKey),
                   throughLastMarkerOfEachLine(answer, kClosingKey));
    const int count = matcher.matchCount();
    if (count == 0 &&
        !walk.host->pageGaveNothing(WalkPage::listing, pageNumber, toUtf8(url), outcome, answer)
             .empty())
      break;
    if (stopAtEnd && count == 0 && wholeListing(status, answer)) break;
    for (int k = 1; k <= count && !walk.host->walkStopped(); ++k) {
      const Text match = matcher.matchText(k);
      if (match.empty()) break;
      // The number is computed in floating point, as the listing's page arithmetic is.
      const double number = (pageNumber - 1) * static_cast<double>(kPhotosPerPage) + k;
      savePhoto(walk, static_cast<int>(number), previewAddress(match), Text(), false, 50);
    }
    if (walk.host->walkStopped()) break;
  }
  matcher.destroy();
}

}  // namespace velmorin
