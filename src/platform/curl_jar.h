#pragma once
// libcurl's side of the per-user cookie store (platform/cookie_store.h), for the transfer
// layer only: the share whose cookie jar holds the store's cookies, and the easy handle the
// store reads and changes that jar through.
#include "platform/curl_handles.h"

namespace velmorin {

struct CurlJar {
  ShareHandle share;   // declared first, so that it outlives the handle attached to it
  EasyHandle control;  // attached to share, for list operations
};

}  // namespace velmorin
