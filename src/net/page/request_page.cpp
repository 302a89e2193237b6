/*
 * Runs one page request through the session layer in a fixed order: platform check, URL split,
 * session, connection and request handles, timeouts, credentials, cookie and redirect options,
 * header block, send, receive, body read, and then handlePageResponse. A failing step ends the
 * call through fail, which returns the empty text. Handles closes whatever was opened on every
 * return path. The cookie text is read once, for the address the request goes to, before the send.
 */
#include "net/page/request_page.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/codepage.h"
#include "net/page/page_response.h"
#include "platform/event_pump.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

// Each enumerator indexes the table in failureText, so the enum and the table must keep the same
// order.
enum Failure { F700, F701, F702, F703, F704, F705, F707, F708, F709, F710, F711, F712, F713 };

const Text& failureText(Failure f) {
  static const Text texts[] = {fromUtf8("700 当前系统不支持WinHttp服务!"),
                               fromUtf8("701 解析URL地址失败!"),
                               fromUtf8("702 创建WinHttp会话失败!"),
                               fromUtf8("703 创建WinHttp连接失败!"),
                               fromUtf8("704 创建WinHttp请求失败!"),
                               fromUtf8("705 设置超时时间失败!"),
                               fromUtf8("707 设置代理凭证失败!"),
                               fromUtf8("708 禁止自动设置Cookies失败!"),
                               fromUtf8("709 重定向设置失败!"),
                               fromUtf8("710 设置协议头失败!"),
                               fromUtf8("711 发送请求失败!"),
                               fromUtf8("712 服务器未响应!"),
                               fromUtf8("713 读取数据失败!")};
  return texts[f];
}

const char* const kVerbs[] = {"GET", "POST", "HEAD", "PUT"};

struct DefaultLine {
  const char* search;
  bool ignoreCase;
  const char* line;
};

// Appended, in this order, when the block built so far lacks the search text.
const DefaultLine kDefaultLines[] = {
    {"User-Agent: ", true,
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"},
    {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*\r\n"},
    {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312\r\n"},
    {"Accept-Language: ", true, "Accept-Language: zh-cn\r\n"},
    {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded\r\n"},
    {"Cache-Control: ", true, "Cache-Control: no-cache\r\n"},
};

std::u16string wide(const Text& text) { return toUtf16(text); }

// The handles of one call; closes what was opened, request first.
struct Handles {
  HttpSessionLayer& layer;
  HttpHandle session = 0, connection = 0, request = 0;
  // Runs on every return of requestPage, fail paths included, so no handle outlives the call; a
  // zero handle was never opened and is skipped.
  ~Handles() {
    if (request) layer.closeHandle(request);
    if (connection) layer.closeHandle(connection);
    if (session) layer.closeHandle(session);
  }
};

Text composeRequestHeaders(const Text& headers, const Text& cookies) {
  Text block = headers.empty() ? Text() : headers + "\r\n";
  for (const DefaultLine& d : kDefaultLines)
    if (findText(block, Text::fromBytes(d.search), 1, d.ignoreCase) == -1)
      block += Text::fromBytes(d.line);
  if (findText(block, Text("Cookie: "), 1, true) == -1 && !cookies.empty())
    block += "Cookie: " + cookies + "\r\n";
  return block;
}

}  // namespace

Text requestPage(const PageRequest& q, HttpSessionLayer& layer) {
  Handles h{layer};
  // statusText gets the numbered text. transfer gets the layer's outcome once a request handle
  // exists, or a default outcome before that, with the failure text in UTF-8 as its cause when the
  // cause is empty.
  auto fail = [&](Failure f, bool events = true) {
    if (q.statusText) *q.statusText = failureText(f);
    if (q.transfer) {
      *q.transfer = h.request ? layer.outcome(h.request) : TransferOutcome();
      if (q.transfer->cause.empty()) q.transfer->cause = toUtf8(failureText(f));
    }
    if (events) pumpEvents();
    return Text();
  };

  if (!layer.checkPlatform()) return fail(F700);

  CrackedUrl parts;
  std::u16string url = wide(q.url);
  if (!layer.crackUrl(url, parts)) return fail(F701);
  Text host = fromUtf16(parts.host);
  // An empty path becomes "/"; otherwise the query part (extra) is appended to the path.
  std::u16string objectName = parts.path.empty() ? std::u16string(u"/") : parts.path + parts.extra;

  HttpAccess access = q.proxy.empty() ? HttpAccess::NoProxy : HttpAccess::NamedProxy;
  // For an https target the proxy goes in as given; for an http target it is prefixed with
  // "http=".
  Text proxyList = q.proxy.empty() ? Text() : parts.secure ? q.proxy : "http=" + q.proxy;

  h.session = layer.openSession(access, wide(proxyList));
  if (!h.session) return fail(F702);
  const std::u16string hostUnits = wide(host);
  h.connection = layer.connect(h.session, hostUnits, parts.port);
  if (!h.connection) return fail(F703);
  // A method outside 0 to 3 falls back to 0 (GET), so kVerbs is never indexed out of range.
  int m = q.method >= 0 && q.method <= 3 ? q.method : 0;
  h.request = layer.openRequest(h.connection, wide(Text::fromBytes(kVerbs[m])), objectName,
                                parts.secure);
  if (!h.request) return fail(F704);

  // Example: timeoutSeconds 5 gives 5000 ms for all four timeouts; 0 or less gives 30000.
  int t = q.timeoutSeconds > 0 ? q.timeoutSeconds * 1000 : 30000;
  if (!layer.setTimeouts(h.request, t, t, t, t)) return fail(F705);

  // Credentials are set only when both the name and the password are non-empty.
  if (!q.userName.empty() && !q.password.empty() &&
      !layer.setCredentials(h.request, CredentialTarget::Server, wide(q.userName),
                            wide(q.password)))
    return fail(F707, false);
  if (!q.proxyUser.empty() && !q.proxyPassword.empty() &&
      !layer.setCredentials(h.request, CredentialTarget::Proxy, wide(q.proxyUser),
                            wide(q.proxyPassword)))
    return fail(F707, false);

  bool cookiesSupplied = q.cookies.supplied();
  bool optionSet = cookiesSupplied
                       ? layer.setOption(h.request, kOptionEnableFeature, kEnableRevocationCheck)
                       : layer.setOption(h.request, kOptionDisableFeature, kDisableCookies);
  if (!optionSet) return fail(F708, false);
  if (q.noRedirect && !layer.setOption(h.request, kOptionDisableFeature, kDisableRedirects))
    return fail(F709, false);

  // Read once; no lock is held while the exchange runs. Judged where the request goes: the
  // parts given to connect and openRequest, read back.
  const std::optional<ParsedUrl> target = requestUrl(parts.secure,
                                                     utf16ToCharset(hostUnits, "UTF-8"), parts.port,
                                                     utf16ToCharset(objectName, "UTF-8"));
  // The Cookie line is added only when the caller's headers lack one and the text read for target
  // is non-empty.
  Text block = composeRequestHeaders(q.headers, q.cookies.readFor(target));
  if (!layer.addRequestHeaders(h.request, wide(block), kAddHeader | kReplaceHeader))
    return fail(F710);

  if (!layer.sendRequest(h.request, textToBytes(q.body))) return fail(F711);
  if (!layer.receiveResponse(h.request)) return fail(F712);

  // A body the layer holds whole is appended in one step; otherwise each read lands at the
  // end of the body itself. Either way the body then becomes the page text without a copy.
  std::string body;
  const bool whole = layer.appendWholeBody(h.request, body);
  // Each pass grows body by the available count, reads into that room and shrinks body back to the
  // bytes actually read. No data, a failed read or an empty read ends the loop. After a failed
  // read the bytes already read are kept and the answer is still handled.
  while (!whole) {
    std::uint32_t available = 0;
    if (!layer.queryDataAvailable(h.request, available) || available < 1) break;
    const size_t before = body.size();
    body.resize(before + available);
    std::uint32_t read = 0;
    auto* into = reinterpret_cast<std::uint8_t*>(body.data() + before);
    const bool ok = layer.readData(h.request, into, available, read);
    body.resize(before + (ok ? std::min(read, available) : 0));
    if (!ok) {
      if (q.statusText) *q.statusText = failureText(F713);
      break;
    }
    if (read == 0) break;  // end of the body: never spin on an empty read
  }

  // The outcome is taken after the read, so it covers the whole exchange; its effective address
  // decides the cookie merge.
  const TransferOutcome ended = layer.outcome(h.request);
  if (q.transfer) *q.transfer = ended;
  Text page = handlePageResponse(layer, h.request, std::move(body), q, target, ended);
  pumpEvents();
  return page;
}

// Only url and cookies are set; every other field keeps its default.
Text requestPage(const Text& url, CookieRef cookies, HttpSessionLayer& layer) {
  PageRequest q;
  q.url = url;
  q.cookies = std::move(cookies);
  return requestPage(q, layer);
}

}  // namespace velmorin
