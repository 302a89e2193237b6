// The HTTP session layer over the transfer core. Session and connection handles only
// remember what they were opened with; a request handle collects its settings, the core
// runs the whole exchange (redirects included) when it is sent, and the final answer is
// handed out by the reads. What stays here is the page engine's own: which stage a failure
// belongs to (711 not sent, 712 no answer, 713 a broken body; a page over its cap or with a
// broken content coding has no headers either, so the engine returns no text), the
// header-line replacement rules, and the page engine's cookies, which live for one call.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/ascii_case.h"
#include "base/codepage.h"
#include "platform/http_session.h"
#include "platform/parsed_url.h"
#include "platform/proxy_list.h"
#include "platform/transfer_core.h"

namespace velmorin {
namespace {

std::string unitsToUtf8(std::u16string_view units) { return utf16ToCharset(units, "UTF-8"); }

std::u16string utf8ToUnits(std::string_view utf8) { return charsetToUtf16(utf8, "UTF-8"); }

// Bytes a request line cannot carry as they are (blanks, controls, non-ASCII) as %XX.
std::string escapeObjectName(const std::string& utf8) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// ---- handle objects -------------------------------------------------------------------

struct Object {
  enum class Kind { Session, Connection, Request } kind;
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
};

struct SessionObject : Object {
  SessionObject() : Object(Kind::Session) {}
  std::string proxyList;  // UTF-8; empty: no proxy
};

struct ConnectionObject : Object {
  ConnectionObject() : Object(Kind::Connection) {}
  std::string proxyList;
  std::string host;
  int port = 0;
};

enum class Stage { Open, SendFailed, ReceiveFailed, Received };

// The room of the last page body a thread closed, which its next page body takes: a walk
// that asks page after page touches fresh memory once, not once a page. At most one page
// (kPageBodyCap) is kept per thread.
thread_local Bytes spareBody;

struct RequestObject : Object {
  RequestObject() : Object(Kind::Request) {}
  // settings
  std::string proxyList, host, verb, object;
  int port = 0;
  bool secure = false;
  int timeouts[4] = {0, 0, 0, 0};  // ms: resolve, connect, send, receive (0: library default)
  std::string user, password, proxyUser, proxyPassword;
  bool hasServerCredentials = false, hasProxyCredentials = false;
  bool cookies = true, redirects = true;
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case name, full line
  // response
  Stage stage = Stage::Open;
  TransferResult answer;
  size_t readOffset = 0;
};

std::mutex tableMutex;
std::unordered_map<HttpHandle, std::unique_ptr<Object>> table;
std::atomic<HttpHandle> nextHandle{1};

HttpHandle store(std::unique_ptr<Object> object) {
  HttpHandle h = nextHandle++;
  std::lock_guard lock(tableMutex);
  table.emplace(h, std::move(object));
  return h;
}

template <class T>
T* find(HttpHandle h, Object::Kind kind) {
  std::lock_guard lock(tableMutex);
  auto it = table.find(h);
  if (it == table.end() || it->second->kind != kind) return nullptr;
  return static_cast<T*>(it->second.get());
}

RequestObject* findRequest(HttpHandle h) { return find<RequestObject>(h, Object::Kind::Request); }

void perform(RequestObject& r, const Bytes& body) {
  // Sent only to the address the engine judged: one that reads back as its host and port.
  if (!requestUrl(r.secure, r.host, r.port, r.object)) {
    r.answer.cause = "the address does not read back as its host and port";
    r.stage = Stage::SendFailed;
    return;
  }
  TransferOptions o;
  o.url = requestAddress(r.secure, r.host, r.port, r.object);
  o.method = r.verb;
  o.body = &body;
  for (const auto& [name, line] : r.headers) o.headers.push_back(line);
  o.proxy = proxyForScheme(r.proxyList, r.secure ? "https" : "http");
  o.serverCredentials = r.hasServerCredentials;
  o.user = r.user;
  o.password = r.password;
  o.proxyCredentials = r.hasProxyCredentials;
  o.proxyUser = r.proxyUser;
  o.proxyPassword = r.proxyPassword;
  // Resolving and connecting share one budget; sending and receiving fail when no byte
  // moves for the longer of the two.
  o.connectTimeoutMs = static_cast<long>(r.timeouts[0]) + r.timeouts[1];
  const int stallMs = std::max(r.timeouts[2], r.timeouts[3]);
  o.stallSeconds = (stallMs + 999) / 1000;
  o.followRedirects = r.redirects;
  o.cookies = r.cookies ? CookieMode::perCall : CookieMode::none;
  o.bodyCap = kPageBodyCap;
  o.spareBody = &spareBody;

  r.answer = runTransfer(o);
  switch (r.answer.stage) {
    case TransferStage::notSent: r.stage = Stage::SendFailed; break;
    case TransferStage::sent: r.stage = Stage::ReceiveFailed; break;
    case TransferStage::answered: r.stage = Stage::Received; break;
  }
}

class CurlHttpSessionLayer final : public HttpSessionLayer {
 public:
  bool checkPlatform() override {
    // Asked before every page; the library's features do not change while it is loaded.
    static const bool tls = [] {
      curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
      return info != nullptr && (info->features & CURL_VERSION_SSL) != 0;
    }();
    return tls;
  }

  bool crackUrl(std::u16string_view url, CrackedUrl& parts) override {
    const std::string text = unitsToUtf8(url);
    const std::optional<ParsedUrl> parsed = parseUrl(text);
    if (!parsed) return false;
    parts.secure = parsed->secure;
    parts.host = utf8ToUnits(parsed->host);
    parts.port = parsed->port;
    // The library reports "/" for a URL without path; the path is empty when the
    // authority is followed directly by "?", "#" or the end.
    const size_t authority = text.find("://") + 3;
    const size_t next = text.find_first_of("/?#", authority);
    const bool emptyPath = next == std::string::npos || text[next] != '/';
    parts.path = emptyPath ? std::u16string() : utf8ToUnits(parsed->path);
    std::string extra;
    if (parsed->query) extra += "?" + *parsed->query;
    if (parsed->fragment) extra += "#" + *parsed->fragment;
    parts.extra = utf8ToUnits(extra);
    return true;
  }

  HttpHandle openSession(HttpAccess access, std::u16string_view proxyList) override {
    auto s = std::make_unique<SessionObject>();
    if (access == HttpAccess::NamedProxy) s->proxyList = unitsToUtf8(proxyList);
    return store(std::move(s));
  }

  HttpHandle connect(HttpHandle session, std::u16string_view host, int port) override {
    auto* s = find<SessionObject>(session, Object::Kind::Session);
    if (s == nullptr || host.empty() || port <= 0 || port > 65535) return 0;
    auto c = std::make_unique<ConnectionObject>();
    c->proxyList = s->proxyList;
    c->host = unitsToUtf8(host);
    c->port = port;
    return store(std::move(c));
  }

  HttpHandle openRequest(HttpHandle connection, std::u16string_view verb,
                         std::u16string_view objectName, bool secure) override {
    auto* c = find<ConnectionObject>(connection, Object::Kind::Connection);
    if (c == nullptr || verb.empty()) return 0;
    auto r = std::make_unique<RequestObject>();
    r->proxyList = c->proxyList;
    r->host = c->host;
    r->port = c->port;
    r->verb = unitsToUtf8(verb);
    r->object = escapeObjectName(unitsToUtf8(objectName));
    r->secure = secure;
    return store(std::move(r));
  }

  bool setTimeouts(HttpHandle request, int resolveMs, int connectMs, int sendMs,
                   int receiveMs) override {
    auto* r = findRequest(request);
    if (r == nullptr || resolveMs < -1 || connectMs < -1 || sendMs < -1 || receiveMs < -1)
      return false;
    int values[4] = {resolveMs, connectMs, sendMs, receiveMs};
    for (int i = 0; i < 4; ++i) r->timeouts[i] = values[i] < 0 ? 0 : values[i];
    return true;
  }

  bool setCredentials(HttpHandle request, CredentialTarget target, std::u16string_view user,
                      std::u16string_view password) override {
    auto* r = findRequest(request);
    if (r == nullptr) return false;
    if (target == CredentialTarget::Server) {
      r->user = unitsToUtf8(user);
      r->password = unitsToUtf8(password);
      r->hasServerCredentials = true;
    } else {
      r->proxyUser = unitsToUtf8(user);
      r->proxyPassword = unitsToUtf8(password);
      r->hasProxyCredentials = true;
    }
    return true;
  }

  bool setOption(HttpHandle request, int option, std::uint32_t value) override {
    auto* r = findRequest(request);
    if (r == nullptr) return false;
    if (option == kOptionDisableFeature) {
      if (value & ~(kDisableCookies | kDisableRedirects)) return false;
      if (value & kDisableCookies) r->cookies = false;
      if (value & kDisableRedirects) r->redirects = false;
      return true;
    }
    // The OpenSSL backend fetches no revocation lists; the peer is verified against the CA
    // store either way, so the feature is accepted without further effect.
    if (option == kOptionEnableFeature) return value == kEnableRevocationCheck;
    return false;
  }

  bool addRequestHeaders(HttpHandle request, std::u16string_view block,
                         std::uint32_t modifiers) override {
    auto* r = findRequest(request);
    if (r == nullptr) return false;
    // Header bytes travel as code page 936, the form the program's texts have.
    const std::string text = fromUtf16(block).bytes();
    size_t i = 0;
    while (i < text.size()) {
      size_t end = text.find("\r\n", i);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(i, end - i);
      i = end + 2;
      if (line.empty()) continue;
      size_t colon = line.find(':');
      if (colon == std::string::npos || colon == 0) return false;
      std::string name = asciiLowered(line.substr(0, colon));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      bool replaced = false;
      if (modifiers & kReplaceHeader) {
        for (auto& h : r->headers)
          if (h.first == name) {
            h.second = line;
            replaced = true;
            break;
          }
      }
      if (!replaced) {
        if (!(modifiers & kAddHeader) && (modifiers & kReplaceHeader)) continue;
        r->headers.emplace_back(name, line);
      }
    }
    return true;
  }

  bool sendRequest(HttpHandle request, const Bytes& body) override {
    auto* r = findRequest(request);
    if (r == nullptr || r->stage != Stage::Open) return false;
    perform(*r, body);
    return r->stage != Stage::SendFailed;
  }

  bool receiveResponse(HttpHandle request) override {
    auto* r = findRequest(request);
    return r != nullptr && r->stage == Stage::Received;
  }

  bool queryDataAvailable(HttpHandle request, std::uint32_t& available) override {
    auto* r = findRequest(request);
    if (r == nullptr || r->stage != Stage::Received) return false;
    // All that is buffered, as a stack hands out what it holds: the reader sizes its body
    // once (a page is capped far below 4 GiB).
    const size_t left = r->answer.body.size() - r->readOffset;
    if (left > 0)
      available = static_cast<std::uint32_t>(left);
    else
      available = r->answer.ok ? 0 : 1;  // the next read reports the broken body
    return true;
  }

  bool readData(HttpHandle request, std::uint8_t* buffer, std::uint32_t size,
                std::uint32_t& read) override {
    auto* r = findRequest(request);
    read = 0;
    if (r == nullptr || r->stage != Stage::Received) return false;
    const size_t n = std::min<size_t>(size, r->answer.body.size() - r->readOffset);
    if (n > 0) std::memcpy(buffer, r->answer.body.data() + r->readOffset, n);
    r->readOffset += n;
    read = static_cast<std::uint32_t>(n);
    return read > 0 || r->answer.ok;
  }

  bool appendWholeBody(HttpHandle request, std::string& body) override {
    auto* r = findRequest(request);
    if (r == nullptr || r->stage != Stage::Received || !r->answer.ok) return false;
    const Bytes& all = r->answer.body;
    body.append(reinterpret_cast<const char*>(all.data()) + r->readOffset,
                all.size() - r->readOffset);
    r->readOffset = all.size();
    return true;
  }

  bool queryRawHeaders(HttpHandle request, std::u16string& block) override {
    auto* r = findRequest(request);
    // A page cut at its cap or with a broken content coding is no page: without its
    // headers the engine hands on no text.
    if (r == nullptr || r->stage != Stage::Received || r->answer.bodyRefused ||
        r->answer.headerBlock.empty())
      return false;
    block = toUtf16(Text::fromBytes(r->answer.headerBlock));
    return true;
  }

  TransferOutcome outcome(HttpHandle request) override {
    auto* r = findRequest(request);
    if (r == nullptr || r->stage == Stage::Open) return {};
    return r->answer;  // the outcome, without the body
  }

  void closeHandle(HttpHandle handle) override {
    std::unique_ptr<Object> doomed;
    {
      std::lock_guard lock(tableMutex);
      auto it = table.find(handle);
      if (it == table.end()) return;
      doomed = std::move(it->second);
      table.erase(it);
    }
    if (doomed->kind != Object::Kind::Request) return;
    Bytes& body = static_cast<RequestObject&>(*doomed).answer.body;
    if (body.capacity() > spareBody.capacity() && body.capacity() <= kPageBodyCap)
      spareBody = std::move(body);
  }
};

}  // namespace

HttpSessionLayer& realHttpSessionLayer() {
  static CurlHttpSessionLayer layer;
  return layer;
}

}  // namespace velmorin
