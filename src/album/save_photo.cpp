#include "album/save_photo.h"

#include <future>

#include "album/walk_session_cookie.h"
#include "net/file/request_file.h"
#include "platform/codepage.h"
#include "platform/window_runtime.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

enum Column { kNumberColumn = 0, kAddressColumn = 1, kStatusColumn = 2 };

bool complete(const FileTransfer& transfer, const Bytes& data) {
  return transfer.reached && transfer.transferOk && transfer.status >= 200 &&
         transfer.status <= 299 && !data.empty();
}

// Why an answer that was not saved failed, for front ends that say so.
Text failureCause(const FileTransfer& transfer, const Bytes& data) {
  if (!transfer.cause.empty()) return transfer.cause;
  if (!transfer.reached) return "not fetched";
  if (!transfer.transferOk) return "the transfer failed";
  if (transfer.status < 200 || transfer.status > 299)
    return joinText({"HTTP ", numberToText(transfer.status)});
  if (data.empty()) return "empty answer";
  return "cannot write the file";
}

}  // namespace

const Text& photoStatusText(PhotoStatus status) {
  static const Text texts[] = {fromUtf8("下载成功"), fromUtf8("下载失败"), fromUtf8("已存在")};
  return texts[static_cast<int>(status)];
}

const Text& originalsFolder() {
  static const Text folder = fromUtf8("\\新浪图片\\原图\\");
  return folder;
}

const Text& previewsFolder() {
  static const Text folder = fromUtf8("\\新浪图片\\预览图\\");
  return folder;
}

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
    runtime.setCell(row, kStatusColumn, photoStatusText(PhotoStatus::kept));
    runtime.scrollToRow(runtime.rowCount() - 1);
    return;
  }

  FileTransfer transfer;
  FileRequest request{.url = imageAddress, .transfer = &transfer};
  Text noCookies;
  if (withCookie) {
    request.cookies = walkSessionCookie();
  } else if (!albumCookieScope().covers(imageAddress)) {
    // Not the service's host: a cookie text of its own keeps the per-user store, and the
    // login in it, out of the exchange.
    request.cookies = noCookies;
  }
  const Bytes data = requestFile(request);

  // An error page, an empty answer or a cut-short body is not the photo: report the
  // failure and leave whatever file is already there untouched.
  const bool whole = complete(transfer, data);
  // A photo is flushed to disk before it takes its name, which waits for the disk for some
  // milliseconds: that happens while the walk pauses, and the row shows the outcome after.
  std::future<bool> written;
  if (whole)
    written = std::async(std::launch::async | std::launch::deferred,
                         [&] { return runtime.writeFile(path, data); });
  runtime.pauseWithEvents(pauseMs);
  const bool ok = whole && written.get();
  if (!ok) runtime.photoFailed(row, failureCause(transfer, data));
  runtime.setCell(row, kStatusColumn,
                  photoStatusText(ok ? PhotoStatus::saved : PhotoStatus::failed));
  runtime.scrollToRow(runtime.rowCount() - 1);
}

}  // namespace velmorin
