#pragma once
// Opening a web address with the desktop's default handler (xdg-open).
#include "base/text_types.h"

namespace velmorin {

// Whether the address would be handed to the desktop: http:// or https://, any letter case.
bool isWebAddress(const Text& address);

// Starts xdg-open on a web address (code page 936) and reaps it on a side thread; other
// texts, and a handler that cannot be started, are ignored.
void openWebAddress(const Text& address);

}  // namespace velmorin
