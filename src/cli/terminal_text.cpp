/*
 * Escapes terminal control bytes one at a time and copies every other byte unchanged.
 */
#include "cli/terminal_text.h"

namespace velmorin {
namespace {

void hexByte(std::string& out, unsigned char byte) {
  static const char hex[] = "0123456789abcdef";
  out += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
}

}  // namespace

std::string terminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7f) {
      hexByte(out, byte);
    } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {  // a C1 control in UTF-8
      hexByte(out, byte);
      hexByte(out, next);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace velmorin
