#pragma once
// The album link as people paste it. The service's own pages show https links, address
// bars may show the host in capitals, and a copied link often carries a query, a fragment
// or blanks. Whatever the form, requests still go to albumBase as configured.
#include "base/text_types.h"

namespace velmorin {

// The album owner's user id: what stands in link between base's host and path and the next
// "talbum" (a "/" in front of "talbum" included, as the service's addresses expect it).
// The link's scheme may be http, https or missing, scheme and host in any letter case,
// anything may follow "talbum". Empty when link names no album under base.
Text userIdFromLink(const Text& link, const Text& base);

// Whether link holds base's host and path (as above) followed somewhere by "talbum".
bool linkNamesAlbum(const Text& link, const Text& base);

}  // namespace velmorin
