#pragma once
// The status words a photo's row ends with (UTF-8).
#include <string>

namespace velmorin::testing {

inline const std::string kSaved = "下载成功";
inline const std::string kFailed = "下载失败";

}  // namespace velmorin::testing
