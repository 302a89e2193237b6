#pragma once
// libcurl handles as owned objects, and the one handle cache of the transfer core: per
// thread, one multi handle whose connection cache every transfer of that thread uses (so a
// walk's pages and images share their connections) and one easy handle per cookie mode;
// process-wide, one share of DNS answers and TLS sessions for all of them.
#include <curl/curl.h>

#include "base/free_with.h"

namespace velmorin {

using EasyHandle = OwnedBy<CURL, curl_easy_cleanup>;
using MultiHandle = OwnedBy<CURLM, curl_multi_cleanup>;
using ShareHandle = OwnedBy<CURLSH, curl_share_cleanup>;
using HeaderList = OwnedBy<curl_slist, curl_slist_free_all>;
using UrlHandle = OwnedBy<CURLU, curl_url_cleanup>;
using CurlText = OwnedBy<char, curl_free>;

// Appends line to list. False when libcurl could not: list then stays as it was.
bool appendLine(HeaderList& list, const char* line);

// Which cookie engine a transfer runs with:
//  none     no cookie engine at all: only the caller's Cookie line goes out;
//  perCall  a jar of the calling thread, emptied at the start of each call, so cookies set
//           by one redirect answer go out on the next hops of that call only;
//  store    the per-user cookie store's jar (sent, and filled by the answers).
enum class CookieMode { none, perCall, store };

// The calling thread's multi handle. Its connection cache outlives the transfers.
CURLM* threadMulti();

// The calling thread's easy handle for `mode`, with every option back at its default and
// attached to its share (the cookie store's share for `store`, the core's share otherwise).
// A handle whose cookie engine was ever switched on keeps it, hence one handle per mode.
CURL* threadEasy(CookieMode mode);

}  // namespace velmorin
