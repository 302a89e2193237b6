#pragma once
// The per-photo step of both walks: a row in the report list, the image download, the
// numbered file, the outcome in the row, the scroll to the last row and the pause.
#include "text/text_types.h"

namespace velmorin {

// Writes the photo only when the answer is the photo (see judgePhotoAnswer) and the file
// could be written; otherwise the runtime hears why (photoFailed), the row's status is
// PhotoStatus::failed and an existing file is left as it was.
// withCookie: the session cookie goes along (walkSessionCookie). Without it, the per-user
// store serves the service's hosts; an image outside albumCookieScope() gets no cookie at all.
void savePhoto(int number, const Text& imageAddress, const Text& photoFolder, bool withCookie,
               int pauseMs);

}  // namespace velmorin
