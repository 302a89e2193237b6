#pragma once
// How one photo of a walk ended, and the words the desktop program's report list (and
// velmorin-cli's rows) show for it.
#include "base/text_types.h"

namespace velmorin {

enum class PhotoStatus { saved, failed, kept };

// The report list's columns, counted from 0.
enum ReportColumn { kNumberColumn = 0, kAddressColumn = 1, kStatusColumn = 2 };

// The status column's text (code page 936): "下载成功", "下载失败", "已存在".
const Text& photoStatusText(PhotoStatus status);

}  // namespace velmorin
