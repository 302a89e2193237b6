// The internet session layer over the transfer core. The exchange, redirects included,
// runs inside send(); the body is then handed out by read() or moved out whole by
// takeBody(). What stays here is the file engine's own: its request flags (the store's
// cookies unless the caller brings a cookie text, redirects, the way to https), the user
// agent of its session, and the outcome the photo saver judges.
#include <algorithm>
#include <cstring>

#include "platform/cookie_store.h"
#include "platform/internet_session.h"
#include "platform/proxy_list.h"
#include "platform/transfer_core.h"

namespace velmorin {
namespace {

struct Session : InternetObject {
  Text agent;
  InternetAccess access = InternetAccess::direct;
  Text proxy;
};

struct Connection : InternetObject {
  Session session;  // a copy, so closing the session first cannot leave it dangling
  Text host;
  int port = 0;
};

struct Request : InternetObject {
  Connection connection;
  Text verb, path, version;
  std::uint32_t flags = 0;
  bool performed = false;
  TransferResult answer;
  size_t readOffset = 0;
};

std::vector<std::string> headerLines(const Text& headers) {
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
    auto* s = new Session;
    s->agent = agent;
    s->access = access;
    s->proxy = proxy;
    return s;
  }

  InternetHandle connect(InternetHandle session, const Text& host, int port) override {
    auto* s = dynamic_cast<Session*>(session);
    if (s == nullptr || host.empty() || port <= 0 || port > 65535) return nullptr;
    auto* c = new Connection;
    c->session = *s;
    c->host = host;
    c->port = port;
    return c;
  }

  InternetHandle openRequest(InternetHandle connection, const Text& verb, const Text& path,
                             const Text& version, std::uint32_t flags) override {
    auto* c = dynamic_cast<Connection*>(connection);
    if (c == nullptr || verb.empty()) return nullptr;
    auto* r = new Request;
    r->connection = *c;
    r->verb = verb;
    r->path = path;
    r->version = version;
    r->flags = flags;
    return r;
  }

  bool send(InternetHandle request, const Text& headers, const Bytes& body) override {
    auto* r = dynamic_cast<Request*>(request);
    if (r == nullptr || r->performed) return false;
    r->performed = true;
    const bool secure = (r->flags & kInternetFlagSecure) != 0;
    const Session& session = r->connection.session;

    TransferOptions o;
    o.url = transferUrl(secure, r->connection.host, r->connection.port, r->path);
    o.method = r->verb;
    o.body = &body;
    o.headers = headerLines(headers);
    o.userAgent = session.agent;
    o.http10 = r->version == "HTTP/1.0";
    if (session.access == InternetAccess::proxy) o.proxy = proxyForScheme(session.proxy, secure ? "https" : "http");
    o.connectTimeoutMs = 30000;
    o.stallSeconds = 60;
    o.followRedirects = (r->flags & kInternetFlagNoAutoRedirect) == 0;
    o.httpToHttps = (r->flags & kInternetFlagIgnoreRedirectToHttps) != 0;
    const bool store = (r->flags & kInternetFlagNoCookies) == 0;
    o.cookies = store ? CookieMode::store : CookieMode::none;
    o.bodyCap = kImageBodyCap;

    r->answer = runTransfer(o);
    if (store && r->answer.setCookie) CookieStore::instance().cookiesChangedByTransfer();
    return r->answer.ok;
  }

  bool read(InternetHandle request, std::uint8_t* buffer, std::uint32_t size,
            std::uint32_t* bytesRead) override {
    *bytesRead = 0;
    auto* r = dynamic_cast<Request*>(request);
    if (r == nullptr || !r->performed) return false;
    const Bytes& body = r->answer.body;
    const size_t n = std::min<size_t>(size, body.size() - r->readOffset);
    if (n > 0) std::memcpy(buffer, body.data() + r->readOffset, n);
    r->readOffset += n;
    *bytesRead = static_cast<std::uint32_t>(n);
    return true;
  }

  bool takeBody(InternetHandle request, Bytes* body) override {
    auto* r = dynamic_cast<Request*>(request);
    if (r == nullptr || !r->performed || r->readOffset != 0) return false;
    *body = std::move(r->answer.body);
    r->answer.body = Bytes();
    return true;
  }

  bool queryRawHeaders(InternetHandle request, char* buffer, std::uint32_t* size) override {
    auto* r = dynamic_cast<Request*>(request);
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
    auto* r = dynamic_cast<Request*>(request);
    if (r == nullptr || !r->performed) return {};
    const TransferResult& a = r->answer;
    return {.status = static_cast<int>(a.status),
            .transferOk = a.ok,
            .lengthDeclared = a.lengthDeclared,
            .excess = a.excess,
            .contentType = a.contentType,
            .contentEncoding = a.contentEncoding,
            .effectiveUrl = a.effectiveUrl,
            .cause = a.cause};
  }

  bool close(InternetHandle handle) override {
    if (handle == nullptr) return false;
    delete handle;
    return true;
  }
};

}  // namespace

InternetSession& internetSession() {
  static CurlInternetSession layer;
  return layer;
}

}  // namespace velmorin
