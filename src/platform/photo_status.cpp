/*
 * Turns a photo status into its report-column text, converted from UTF-8 once on the first call.
 */
#include "platform/photo_status.h"

#include "platform/codepage.h"

namespace velmorin {

const Text& photoStatusText(PhotoStatus status) {
  static const Text saved = fromUtf8("下载成功"), failed = fromUtf8("下载失败"),
                    kept = fromUtf8("已存在");
  switch (status) {
    case PhotoStatus::saved: return saved;
    case PhotoStatus::kept: return kept;
    case PhotoStatus::failed: break;
  }
  // Any value not matched above, failed included, gets this text.
  return failed;
}

}  // namespace velmorin
