#include "net/file/request_file.h"

#include <array>

#include "text/text_ops.h"

namespace velmorin {
namespace {

constexpr std::uint32_t kReadChunk = 1024;
constexpr std::uint32_t kRawHeaderBuffer = 5000;

// The session, connection and request handles of one call, closed in the reverse order of
// their opening once the call is done with them, at whichever exit. An open that failed is
// closed too, as the null handle it gave.
class CallHandles {
 public:
  explicit CallHandles(InternetSession& layer) : layer_(layer) {}
  ~CallHandles() { closeAll(); }
  CallHandles(const CallHandles&) = delete;
  CallHandles& operator=(const CallHandles&) = delete;

  InternetHandle opened(InternetHandle handle) {
    handles_[count_++] = handle;
    return handle;
  }
  void closeAll() {
    while (count_ > 0) layer_.close(handles_[--count_]);
  }

 private:
  InternetSession& layer_;
  std::array<InternetHandle, 3> handles_{};
  int count_ = 0;
};

}  // namespace

Bytes requestFile(const FileRequest& request) { return requestFile(request, internetSession()); }

Bytes requestFile(const FileRequest& request, InternetSession& layer) {
  const Text& url = request.url;
  // An exit before the send: nothing went out, and the caller hears why.
  auto notSent = [&request](const char* cause) {
    if (request.transfer != nullptr) request.transfer->cause = cause;
    return Bytes();
  };
  if (!isFetchableAddress(url)) return notSent("not an http or https address");
  const int method = request.method < 0 || request.method > 2 ? 0 : request.method;
  static const Text verbs[] = {Text("GET"), Text("POST"), Text("HEAD")};
  const bool secure = isSecureAddress(url);
  const Text headersIn = request.headers != nullptr ? *request.headers : Text();
  const Text agent = fileUserAgent(headersIn);

  CallHandles handles(layer);
  InternetHandle session = handles.opened(
      request.proxy.empty() ? layer.open(agent, InternetAccess::direct, Text())
                            : layer.open(agent, InternetAccess::proxy,
                                         secure ? request.proxy : "http=" + request.proxy));
  if (session == nullptr) return notSent("the internet session did not open");
  InternetHandle connection = handles.opened(layer.connect(session, urlHost(url), urlPort(url)));
  if (connection == nullptr) return notSent("the connection did not open");
  std::uint32_t flags = kInternetFlagReload | kInternetFlagNeedFile;
  if (request.cookies.supplied()) flags |= kInternetFlagNoCookies;
  if (request.noRedirect) flags |= kInternetFlagNoAutoRedirect;
  flags |= secure ? kInternetFlagSecure : kInternetFlagIgnoreRedirectToHttps;
  InternetHandle handle = handles.opened(
      layer.openRequest(connection, verbs[method], urlPath(url), Text("HTTP/1.1"), flags));
  if (handle == nullptr) return notSent("the request did not open");

  // The caller's cookie text is copied here and merged at the end; no lock is held while
  // the exchange runs.
  // Judged where the request goes: the parts given to connect and openRequest, read back.
  const std::optional<ParsedUrl> target = fileRequestUrl(url);
  const Text headerText = composeFileHeaders(headersIn, url, request.cookies.readFor(target));
  if (request.headers != nullptr) *request.headers = headerText;

  const bool streamed = request.sink != nullptr && layer.streamTo(handle, request.sink);
  if (method == 0) {
    layer.send(handle, headerText, Bytes());
  } else {
    Bytes localBody;
    Bytes& body = request.bodyBytes != nullptr ? *request.bodyBytes : localBody;
    if (body.empty()) body = textToBytes(request.body);
    layer.send(handle, headerText, body);
  }

  // A layer that holds the body whole hands it over at once: a large image is then never
  // held twice. Otherwise it is read in chunks.
  Bytes result;
  if (request.sink != nullptr && !streamed) {
    // A layer that holds the body: it goes to the sink in chunks all the same.
    std::uint8_t chunk[kReadChunk] = {};
    bool writing = request.sink->restart();
    for (std::uint32_t got = 1; writing && got != 0;) {
      layer.read(handle, chunk, kReadChunk, &got);
      writing = got == 0 || request.sink->write(reinterpret_cast<const char*>(chunk), got);
    }
  } else if (request.sink == nullptr && !layer.takeBody(handle, &result)) {
    result.reserve(std::size_t{64} *
                   1024);  // an image answer is rarely smaller; saves the early regrowths
    std::uint8_t chunk[kReadChunk] = {};
    for (;;) {
      std::uint32_t got = 0;
      layer.read(handle, chunk, kReadChunk, &got);
      if (got == 0) break;
      result.insert(result.end(), chunk, chunk + got);
    }
  }

  std::string headerBuffer(kRawHeaderBuffer, ' ');
  std::uint32_t size = kRawHeaderBuffer;
  if (layer.queryRawHeaders(handle, headerBuffer.data(), &size)) headerBuffer.resize(size);
  const Text rawHeaders = replaceText(Text::fromBytes(std::move(headerBuffer)), Text("Set-Cookie"),
                                      Text("Set-Cookie"), 1, std::nullopt, false);
  if (request.responseHeaders != nullptr) *request.responseHeaders = rawHeaders;
  const TransferOutcome ended = layer.outcome(handle);
  if (request.transfer != nullptr) *request.transfer = ended;

  handles.closeAll();

  Text responseCookies = responseCookiesFromHeaders(rawHeaders);
  // The address the answer finally came from decides, redirects included.
  const auto answerUrl = ended.effectiveUrl.empty() ? target : parseUrl(ended.effectiveUrl);
  if (request.cookies.acceptsAnswerFrom(answerUrl))
    responseCookies = request.cookies.merge(responseCookies);
  if (request.responseCookies != nullptr) *request.responseCookies = responseCookies;
  return result;
}

}  // namespace velmorin
