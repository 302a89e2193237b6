// The internet session layer over the transfer core. The exchange, redirects included,
// runs inside send(); the body is then handed out by read() or moved out whole by
// takeBody(). What stays here is the file engine's own: its request flags (the store's
// cookies unless the caller brings a cookie text, redirects, the way to https), the user
// agent of its session, and the outcome the photo saver judges.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/cookie_store.h"
#include "platform/internet_session.h"
#include "platform/parsed_url.h"
#include "platform/proxy_list.h"
#include "platform/transfer_core.h"

namespace velmorin {
namespace {

// The handles the layer gives out, each of one kind.
struct Handle : InternetObject {
  enum class Kind { session, connection, request };
  explicit Handle(Kind k) : kind(k) {}
  Kind kind;
};

struct Session : Handle {
  static constexpr Kind kKind = Kind::session;
  Session() : Handle(kKind) {}
  Text agent;
  InternetAccess access = InternetAccess::direct;
  Text proxy;
};

struct Connection : Handle {
  static constexpr Kind kKind = Kind::connection;
  Connection() : Handle(kKind) {}
  Session session;  // a copy, so closing the session first cannot leave it dangling
  Text host;
  int port = 0;
};

struct Request : Handle {
  static constexpr Kind kKind = Kind::request;
  Request() : Handle(kKind) {}
  Connection connection;
  Text verb, path, version;
  std::uint32_t flags = 0;
  bool performed = false;
  BodySink* sink = nullptr;
  TransferResult answer;
  size_t readOffset = 0;
};

// Every handle given out and not yet closed, owned here; a handle is its object's address.
class HandleTable {
 public:
  InternetHandle keep(std::unique_ptr<Handle> handle) {
    InternetHandle key = handle.get();
    std::lock_guard lock(mutex_);
    owned_.emplace(key, std::move(handle));
    return key;
  }
  // The open handle of kind T, or nullptr (a closed, foreign or other kind of handle).
  template <class T>
  T* find(InternetHandle key) {
    std::lock_guard lock(mutex_);
    const auto it = owned_.find(key);
    if (it == owned_.end() || it->second->kind != T::kKind) return nullptr;
    return static_cast<T*>(it->second.get());
  }
  bool close(InternetHandle key) {
    std::unique_ptr<Handle> closing;  // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    const auto it = owned_.find(key);
    if (it == owned_.end()) return false;
    closing = std::move(it->second);
    owned_.erase(it);
    return true;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<InternetHandle, std::unique_ptr<Handle>> owned_;
};

std::vector<std::string> headerLines(const std::string& headers) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < headers.size();) {
    size_t end = headers.find("\r\n", start);
    if (end == std::string::npos) end = headers.size();
    if (end > start) lines.push_back(headers.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class CurlInternetSession final : public InternetSession {
 public:
  InternetHandle open(const Text& agent, InternetAccess access, const Text& proxy) override {
    auto s = std::make_unique<Session>();
    s->agent = agent;
    s->access = access;
    s->proxy = proxy;
    return handles_.keep(std::move(s));
  }

  InternetHandle connect(InternetHandle session, const Text& host, int port) override {
    const Session* s = handles_.find<Session>(session);
    if (s == nullptr || host.empty() || port <= 0 || port > 65535) return nullptr;
    auto c = std::make_unique<Connection>();
    c->session = *s;
    c->host = host;
    c->port = port;
    return handles_.keep(std::move(c));
  }

  InternetHandle openRequest(InternetHandle connection, const Text& verb, const Text& path,
                             const Text& version, std::uint32_t flags) override {
    const Connection* c = handles_.find<Connection>(connection);
    if (c == nullptr || verb.empty()) return nullptr;
    auto r = std::make_unique<Request>();
    r->connection = *c;
    r->verb = verb;
    r->path = path;
    r->version = version;
    r->flags = flags;
    return handles_.keep(std::move(r));
  }

  bool send(InternetHandle request, const Text& headers, const Bytes& body) override {
    Request* r = handles_.find<Request>(request);
    if (r == nullptr || r->performed) return false;
    r->performed = true;
    const bool secure = (r->flags & kInternetFlagSecure) != 0;
    const Session& session = r->connection.session;

    // Sent only to the address the engine judged: one that reads back as its host and port.
    const Connection& c = r->connection;
    if (!requestUrl(secure, c.host.bytes(), c.port, r->path.bytes())) {
      r->answer.cause = "the address does not read back as its host and port";
      return false;
    }
    TransferOptions o;
    o.url = requestAddress(secure, c.host.bytes(), c.port, r->path.bytes());
    o.method = r->verb.bytes();
    o.body = &body;
    o.headers = headerLines(headers.bytes());
    o.userAgent = session.agent.bytes();
    o.http10 = r->version == "HTTP/1.0";
    if (session.access == InternetAccess::proxy)
      o.proxy = proxyForScheme(session.proxy.view(), secure ? "https" : "http");
    o.connectTimeoutMs = 30000;
    o.stallSeconds = 60;
    o.followRedirects = (r->flags & kInternetFlagNoAutoRedirect) == 0;
    o.httpToHttps = (r->flags & kInternetFlagIgnoreRedirectToHttps) != 0;
    const bool store = (r->flags & kInternetFlagNoCookies) == 0;
    o.cookies = store ? CookieMode::store : CookieMode::none;
    o.bodyCap = kImageBodyCap;
    o.photo = true;
    o.sink = r->sink;

    r->answer = runTransfer(o);
    if (store && r->answer.setCookie) CookieStore::instance().cookiesChangedByTransfer();
    return r->answer.ok;
  }

  bool read(InternetHandle request, std::uint8_t* buffer, std::uint32_t size,
            std::uint32_t* bytesRead) override {
    *bytesRead = 0;
    Request* r = handles_.find<Request>(request);
    if (r == nullptr || !r->performed) return false;
    const Bytes& body = r->answer.body;
    const size_t n = std::min<size_t>(size, body.size() - r->readOffset);
    if (n > 0) std::memcpy(buffer, body.data() + r->readOffset, n);
    r->readOffset += n;
    *bytesRead = static_cast<std::uint32_t>(n);
    return true;
  }

  bool streamTo(InternetHandle request, BodySink* sink) override {
    Request* r = handles_.find<Request>(request);
    if (r == nullptr || r->performed) return false;
    r->sink = sink;
    return true;
  }

  bool takeBody(InternetHandle request, Bytes* body) override {
    Request* r = handles_.find<Request>(request);
    if (r == nullptr || !r->performed || r->readOffset != 0) return false;
    *body = std::move(r->answer.body);
    r->answer.body = Bytes();
    return true;
  }

  bool queryRawHeaders(InternetHandle request, char* buffer, std::uint32_t* size) override {
    Request* r = handles_.find<Request>(request);
    if (r == nullptr || r->answer.headerBlock.empty()) return false;
    const std::string& block = r->answer.headerBlock;
    const size_t needed = block.size() + 1;
    if (needed > *size) {
      *size = static_cast<std::uint32_t>(needed);
      return false;
    }
    std::memcpy(buffer, block.c_str(), needed);
    *size = static_cast<std::uint32_t>(block.size());
    return true;
  }

  TransferOutcome outcome(InternetHandle request) override {
    Request* r = handles_.find<Request>(request);
    if (r == nullptr || !r->performed) return {};
    return r->answer;  // the outcome, without the body
  }

  bool close(InternetHandle handle) override { return handles_.close(handle); }

 private:
  HandleTable handles_;
};

}  // namespace

InternetSession& internetSession() {
  static CurlInternetSession layer;
  return layer;
}

}  // namespace velmorin
