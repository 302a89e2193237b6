/*
 * Checked access to TextArray members: a 1-based index is mapped onto the vector, and an index out
 * of range ends the process through fatalStop.
 */
#include "base/text_types.h"

#include "base/codepage.h"
#include "base/fatal_stop.h"

namespace velmorin {

const Text& TextArray::member(int i) const {
  if (i < 1) {
    static const Text message = fromUtf8("数组成员引用下标必须大于等于1");
    fatalStop(4, message);
  }
  if (i > count()) {
    static const Text message = fromUtf8("数组成员引用下标超出定义范围");
    fatalStop(1, message);
  }
  return members_[static_cast<std::size_t>(i) - 1];
}

}  // namespace velmorin
