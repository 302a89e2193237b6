#include "album/save_photo.h"

#include <future>

#include "album/photo_answer.h"
#include "album/walk_session_cookie.h"
#include "base/codepage.h"
#include "net/file/request_file.h"
#include "platform/window_runtime.h"
#include "text/text_ops.h"

namespace velmorin {
void savePhoto(int number, const Text& imageAddress, const Text& photoFolder, bool withCookie,
               int pauseMs) {
  WindowRuntime& runtime = windowRuntime();
  // The photo's cells go into the row appended for it, so a later walk in the same process
  // shows its own rows instead of overwriting an earlier walk's.
  const int row = runtime.appendRow();
  const Text numberText = numberToText(number);
  runtime.setCell(row, kNumberColumn, numberText);
  runtime.setCell(row, kAddressColumn, imageAddress);
  const Text path = joinText({runtime.runDirectory(), photoFolder, numberText, ".jpg"});
  if (runtime.keepExisting(path)) {
    runtime.setPhotoStatus(row, PhotoStatus::kept);
    runtime.scrollToRow(runtime.rowCount() - 1);
    return;
  }

  FileTransfer transfer;
  FileRequest request{.url = imageAddress, .transfer = &transfer};
  Text noCookies;
  if (withCookie) {
    request.cookies = walkSessionCookie();
  } else if (const auto target = fileRequestUrl(imageAddress);
             !target || !albumCookieScope().covers(*target)) {
    // Not the service's host (judged where the request goes): a cookie text of its own
    // keeps the per-user store, and the login in it, out of the exchange.
    request.cookies = noCookies;
  }
  const Bytes data = requestFile(request);

  // An error page, an empty answer or a cut-short body is not the photo: report the
  // failure and leave whatever file is already there untouched.
  PhotoVerdict verdict = judgePhotoAnswer(transfer, data);
  // A photo is flushed to disk before it takes its name, which waits for the disk for some
  // milliseconds: that happens while the walk pauses, and the row shows the outcome after.
  std::future<bool> written;
  if (verdict.accepted)
    written = std::async(std::launch::async | std::launch::deferred,
                         [&] { return runtime.writeFile(path, data); });
  runtime.pauseWithEvents(pauseMs);
  if (verdict.accepted && !written.get()) verdict = {false, "cannot write the file"};
  if (!verdict.accepted) runtime.photoFailed(row, verdict.cause);
  runtime.setPhotoStatus(row, verdict.accepted ? PhotoStatus::saved : PhotoStatus::failed);
  runtime.scrollToRow(runtime.rowCount() - 1);
}

}  // namespace velmorin
