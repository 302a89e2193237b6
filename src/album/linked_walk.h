#pragma once
// The walk a pasted link asks for, as the desktop program starts it: a profile link walks
// the user's photo wall, any other link the album walk of its kind, exactly as before.
#include "album/walk_host.h"

namespace velmorin {

// Reads the installed host's link and walks it on the calling thread. A profile link that
// names no user (a topic page, a name the service does not know) or that needs a login is
// one failed row: the link, and why.
void walkLinked(WalkKind kind);

}  // namespace velmorin
