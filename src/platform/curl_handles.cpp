#include "platform/curl_handles.h"

#include <array>
#include <mutex>

#include "platform/cookie_store.h"
#include "platform/curl_jar.h"

namespace velmorin {
namespace {

// Idle connections a thread keeps: the album host, an image host or two, a proxy.
constexpr long kThreadConnections = 16;

struct Share {
  ShareHandle handle;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Share() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    handle.reset(curl_share_init());
    curl_share_setopt(handle.get(), CURLSHOPT_LOCKFUNC, &Share::lock);
    curl_share_setopt(handle.get(), CURLSHOPT_UNLOCKFUNC, &Share::unlock);
    curl_share_setopt(handle.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->locks[data].unlock();
  }
};

// Never destroyed: handles of threads still running at exit may point at it. A union's
// member lives as long as the union says, and this union's destructor leaves it alone.
union ImmortalShare {
  ImmortalShare() : share() {}
  ~ImmortalShare() {}
  Share share;
};

CURLSH* coreShare() {
  static ImmortalShare instance;
  return instance.share.handle.get();
}

struct ThreadHandles {
  std::array<EasyHandle, 3> easy;
  MultiHandle multi;  // declared last, so its connections close before the easy handles go

  ThreadHandles() {
    coreShare();  // curl_global_init before the first handle
    multi.reset(curl_multi_init());
    if (multi) curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, kThreadConnections);
  }
};

ThreadHandles& threadHandles() {
  thread_local ThreadHandles handles;
  return handles;
}

}  // namespace

bool appendLine(HeaderList& list, const char* line) {
  curl_slist* grown = curl_slist_append(list.get(), line);
  if (grown == nullptr) return false;
  if (!list) list.reset(grown);  // the first line: the list starts here
  return true;
}

CURLM* threadMulti() { return threadHandles().multi.get(); }

CURL* threadEasy(CookieMode mode) {
  EasyHandle& slot = threadHandles().easy[static_cast<int>(mode)];
  if (slot) {
    curl_easy_reset(slot.get());  // keeps the share and, for perCall, the jar
    return slot.get();
  }
  slot.reset(curl_easy_init());
  if (!slot) return nullptr;
  CURLSH* share = mode == CookieMode::store ? CookieStore::instance().curlJar().share.get()
                                            : coreShare();
  curl_easy_setopt(slot.get(), CURLOPT_SHARE, share);
  // The cookie engine is turned on once per handle: it survives curl_easy_reset, while
  // libcurl 7.88 loses (leaks) the option's file-name list at every reset.
  if (mode != CookieMode::none) curl_easy_setopt(slot.get(), CURLOPT_COOKIEFILE, "");
  return slot.get();
}

}  // namespace velmorin
