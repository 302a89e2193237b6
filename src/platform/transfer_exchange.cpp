/*
 * Runs one HTTP request on the calling thread's cached easy handle, driven to its end through the
 * thread's multi handle, and turns libcurl's header, body and progress callbacks into the state of
 * an Exchange. Each status line resets the per-answer fields, so after interim answers and
 * redirects only the last answer's block and headers remain. The end of that block decides whether
 * the answer is only recorded for a redirect, refused for its size, or decoded into the body
 * buffer or the sink. After the run, the CURLcode and the Exchange's flags become a plain-words
 * cause, a passing verdict and, for a redirect, its target.
 */
#include "platform/transfer_exchange.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/ascii_case.h"
#include "platform/network_choice.h"

namespace velmorin {
namespace {

// Strips spaces and tabs from both ends ("  a b\t" gives "a b"); an all-blank text gives an empty
// string.
std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// 300 and 304 are not in this set, so such answers are never marked followed, and their bodies go
// through the decoder like any final answer.
bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl hands over one header line at a time, CR LF included. A line starting "HTTP/" clears the
// block, so block only ever holds the latest answer. Returning anything but n makes libcurl abort
// with a write error, which is how blockEnded refuses an answer at its empty line.
size_t onHeader(char* data, size_t size, size_t count, void* self) {
  auto* x = static_cast<Exchange*>(self);
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) x->newAnswer(line);
  x->block.append(line);
  x->block.append("\r\n");
  if (!line.empty()) {
    x->headerLine(line);
    return n;
  }
  return x->blockEnded() ? n : 0;
}

// Returning 0 instead of n aborts the transfer; the Exchange's flags then tell why.
size_t onBody(char* data, size_t size, size_t count, void* self) {
  const size_t n = size * count;
  return static_cast<Exchange*>(self)->bodyBytes(data, n) ? n : 0;
}

// Uploaded and downloaded bytes count together against the speed floor. A non-zero return aborts
// the transfer, and tooSlow is kept so causeOf can name the floor rather than libcurl's abort
// code.
int onProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* x = static_cast<Exchange*>(self);
  const auto total = static_cast<std::uint64_t>(downloaded + uploaded);
  x->tooSlow = x->floor.tooSlow(SpeedFloor::Clock::now(), total);
  return x->tooSlow ? 1 : 0;
}

// Runs easy to its end on the thread's multi handle, whose connection cache the thread's
// easy handles share.
CURLcode runOnThreadMulti(CURL* easy, ConnectionWatch* watch) {
  CURLM* multi = threadMulti();
  // A handle that cannot be added reports CURLE_FAILED_INIT, as if nothing ran.
  if (multi == nullptr || curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_FAILED_INIT;
  for (int running = 1; running != 0;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    // Each poll waits at most 1000 ms before perform is called again.
    if (running != 0 && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
  }
  int queued = 0;
  // The whole message queue is drained, and only the DONE message for this easy handle sets the
  // result.
  while (CURLMsg* message = curl_multi_info_read(multi, &queued))
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  checkAfterExchange(easy, watch);
  // Removing the handle lets the same cached easy handle be added again for the next hop.
  curl_multi_remove_handle(multi, easy);
  return result;
}

// Cookie and Authorization lines are dropped on a hop that is not same-origin. When the jar may
// add cookies, the caller's Cookie values are moved into cookieLine instead: "Cookie: a=1" and
// "cookie:  b=2" give "a=1; b=2". Empty values are skipped; other lines keep their order.
HeaderList requestLines(const TransferOptions& o, const Hop& hop, std::string* cookieLine) {
  HeaderList list;
  for (const std::string& line : o.headers) {
    const bool cookie = startsWithNoCase(line, "cookie:");
    if ((cookie || startsWithNoCase(line, "authorization:")) && !hop.sameOrigin) continue;
    if (cookie && hop.jarMayAdd) {
      // libcurl writes the jar's pairs and these into one line.
      const std::string value = trimmed(std::string_view(line).substr(7));
      if (!value.empty()) *cookieLine += (cookieLine->empty() ? "" : "; ") + value;
      continue;
    }
    appendLine(list, line.c_str());
  }
  appendLine(list, "Expect:");  // no 100-continue round trip
  return list;
}

// GET and a body-less HEAD use libcurl's own modes; every other case sends the body with an
// explicit size, so binary and empty bodies both work. A zero-length body still gets a valid
// pointer (nothing), and any method but POST is named through CURLOPT_CUSTOMREQUEST, which is how
// a HEAD with a body goes out.
void setMethod(CURL* e, const Hop& hop) {
  if (hop.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (hop.method == "HEAD" && (hop.body == nullptr || hop.body->empty())) {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    static const std::uint8_t nothing = 0;
    const bool none = hop.body == nullptr || hop.body->empty();
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(none ? 0 : hop.body->size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, none ? &nothing : hop.body->data());
    if (hop.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
}

// A declared length of -1 means none was given, as with a chunked body. Example: 1000 bytes of
// 5000 gives "body cut at 1000 of 5000 bytes".
std::string bodyCut(CURL* e) {
  curl_off_t got = 0, declared = -1;
  curl_easy_getinfo(e, CURLINFO_SIZE_DOWNLOAD_T, &got);
  curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  if (declared < 0) return "body cut at " + std::to_string(got) + " bytes, before its last chunk";
  return "body cut at " + std::to_string(got) + " of " + std::to_string(declared) + " bytes";
}

// The Exchange's own flags are checked first because an abort from a callback reaches here as a
// generic write or abort code. The OS errno separates a refusal or reset from other connect, send
// and receive failures. Anything without words of its own falls back to libcurl's error text.
std::string causeOf(const Exchange& x, CURL* e) {
  if (x.tooSlow) return "less than 1 KiB arrived in " + std::to_string(speedFloorSeconds()) + " s";
  if (x.overCap) return "over the size limit";
  if (x.sinkFailed) return "the body could not be written";
  if (x.undecodable) return "content encoding not decodable";
  if (x.watch.reuseRefused) return "every connection held bytes nobody asked for";
  long error = 0;
  curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &error);
  switch (x.code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "could not resolve host";
    case CURLE_COULDNT_RESOLVE_PROXY: return "could not resolve proxy";
    case CURLE_COULDNT_CONNECT:
      return error == ECONNREFUSED ? "connection refused" : "could not connect";
    case CURLE_OPERATION_TIMEDOUT: return "timed out";
    case CURLE_PARTIAL_FILE: return bodyCut(e);
    case CURLE_GOT_NOTHING: return "connection closed without an answer";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return error == ECONNRESET          ? "connection reset"
             : x.code == CURLE_SEND_ERROR ? "sending failed"
                                          : "receiving failed";
    case CURLE_PEER_FAILED_VERIFICATION: return "certificate not trusted";
    case CURLE_SSL_CONNECT_ERROR: return "TLS handshake failed";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
      if (x.watch.requestSent) return "not an HTTP answer";
      break;
    default: break;
  }
  return curl_easy_strerror(x.code);
}

// Failures that asking again may cure: the connection refused, reset or closed without an
// answer, a time-out or the speed floor, a body cut short.
bool passingFailure(const Exchange& x) {
  // The speed floor counts as passing even though it ends in an abort code; a size, decoding, sink
  // or reuse failure never does.
  if (x.tooSlow) return true;
  if (x.overCap || x.undecodable || x.sinkFailed || x.watch.reuseRefused) return false;
  switch (x.code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return true;
    default: return false;
  }
}

}  // namespace

// The speed floor's clock starts when the Exchange is built. The body buffer takes the cap and may
// reuse the room of spareBody.
Exchange::Exchange(const TransferOptions& o, const Hop& hop)
    : options(o),
      head(hop.method == "HEAD"),
      headStops(head && hop.body != nullptr && !hop.body->empty()),
      body(o.bodyCap, o.spareBody),
      floor(SpeedFloor::Clock::now(), std::chrono::seconds(speedFloorSeconds())) {}

void Exchange::newAnswer(std::string_view statusLine) {
  block.clear();
  // setCookie, overCap and the other outcome flags are not reset here, so they carry across all
  // answers of the hop.
  blockComplete = followed = hasLocation = hasLength = chunked = false;
  length = 0;
  contentType.clear();
  contentEncoding.clear();
  const size_t blank = statusLine.find(' ');
  // "HTTP/1.1 503 Service Unavailable" gives 503, because atol stops at the space after the code;
  // a line without a space gives 0.
  status = blank == std::string_view::npos ? 0 : std::atol(statusLine.data() + blank + 1);
}

void Exchange::headerLine(std::string_view line) {
  const size_t colon = line.find(':');
  // Lines without a colon are ignored; names match without regard to case. A repeated
  // Content-Type, Content-Encoding or Content-Length keeps its last value, and a Content-Length
  // that is not a number reads as 0.
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  const std::string value = trimmed(line.substr(colon + 1));
  auto is = [&](std::string_view n) { return equalsNoCase(name, n); };
  if (is("location")) hasLocation = true;
  if (is("set-cookie")) setCookie = true;
  if (is("content-type")) contentType = value;
  if (is("content-encoding")) contentEncoding = value;
  if (is("transfer-encoding") && value.find("chunked") != std::string::npos) chunked = true;
  if (is("content-length")) {
    hasLength = true;
    length = std::strtoull(value.c_str(), nullptr, 10);
  }
}

bool Exchange::blockEnded() {
  blockComplete = true;
  // An interim answer changes nothing; the next status line resets the state for the real one.
  if (status < 200) return true;  // an interim answer; the real one follows
  followed = options.followRedirects && isRedirect(status) && hasLocation;
  // The cap also holds for an answer that is only followed: a redirect declaring more than the cap
  // ends the transfer.
  if (hasLength && length > options.bodyCap) {
    overCap = true;  // refused before a byte of the body is read
    return false;
  }
  if (!followed && !decoder.start(contentEncoding)) {
    undecodable = true;
    return false;
  }
  const bool plain = contentEncoding.empty() || equalsNoCase(contentEncoding, "identity");
  // The declared length is reserved ahead only for a plain body held in memory, since a coded
  // body's decoded size differs from its declared one.
  if (!followed && hasLength && plain && options.sink == nullptr) body.expect(length);
  if (!followed && !headStops && options.sink != nullptr && !options.sink->restart()) {
    sinkFailed = true;
    return false;
  }
  // Aborting here keeps libcurl from waiting for a body that a HEAD answer never sends; headDone
  // lets exchangeOnce count the resulting write error as success.
  if (headStops && !followed) {
    headDone = true;
    return false;
  }
  return true;
}

bool Exchange::bodyBytes(const char* data, size_t size) {
  // A followed answer's body is counted and discarded, and it too may not pass the cap.
  if (followed) {
    dropped += size;
    overCap = dropped > options.bodyCap;
    return !overCap;
  }
  const bool fed = decoder.feed(data, size, [this](const char* decoded, size_t n) {
    if (options.sink == nullptr) {
      overCap = !body.append(decoded, n);
      return !overCap;
    }
    // sunk.size never passes the cap, because bytes are only added after this check, so the
    // subtraction cannot wrap. Example: cap 100, 90 already sunk, 20 more gives 20 > 10, refused.
    overCap = n > options.bodyCap - sunk.size;
    if (overCap) return false;
    keepSunk(decoded, n);
    sinkFailed = !options.sink->write(decoded, n);
    return !sinkFailed;
  });
  // When feed fails but the callback refused nothing, the decoder itself failed.
  undecodable = !fed && !overCap && !sinkFailed;
  return fed;
}

void Exchange::keepSunk(const char* data, size_t size) {
  sunk.size += size;
  // The head fills up to 64 KiB; the inner min keeps the subtraction from wrapping once it is
  // full.
  const size_t toHead = std::min(size, kSunkHeadBytes - std::min(kSunkHeadBytes, sunk.head.size()));
  sunk.head.insert(sunk.head.end(), data, data + toHead);
  // The tail grows to twice its length before its front is dropped: each byte moves once.
  const size_t toTail = std::min(size, kSunkTailBytes);
  // Only the last 4 KiB of a chunk can reach the tail. Example: 3 KiB chunks take it to 3, 6 and
  // then 9 KiB, which is cut back to the last 4 KiB.
  sunk.tail.insert(sunk.tail.end(), data + size - toTail, data + size);
  if (sunk.tail.size() > 2 * kSunkTailBytes)
    sunk.tail.erase(sunk.tail.begin(), sunk.tail.end() - kSunkTailBytes);
}

SunkBody Exchange::sunkBody() {
  // The final trim leaves exactly the last kSunkTailBytes.
  if (sunk.tail.size() > kSunkTailBytes)
    sunk.tail.erase(sunk.tail.begin(), sunk.tail.end() - kSunkTailBytes);
  // sunk is moved out, so a second call does not return the same head and tail.
  return std::move(sunk);
}

bool Exchange::lengthDeclared() const {
  // A HEAD answer, 204 and 304 carry no body, so their end is known without a length.
  return hasLength || chunked || head || status == 204 || status == 304;
}

void exchangeOnce(const TransferOptions& o, const Hop& hop, Exchange* x) {
  CURL* e = threadEasy(o.cookies);
  if (e == nullptr) {
    x->code = CURLE_FAILED_INIT;
    return;
  }
  curl_easy_setopt(e, CURLOPT_URL, hop.url.c_str());
  // The path is sent as written, with no dot segments merged.
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                   static_cast<long>(o.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
  // Keeps libcurl from using signals, which threaded callers need.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  if (const char* ca = std::getenv("VELMORIN_CA_FILE"); ca != nullptr && *ca != '\0')
    curl_easy_setopt(e, CURLOPT_CAINFO, ca);
  applyNetworkChoice(e, o.proxy);
  // The proxy's CONNECT answer never reaches onHeader, so the block holds only the server's
  // answers.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (o.proxyCredentials) {
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, o.proxyUser.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, o.proxyPassword.c_str());
  }
  // Server credentials go out only on hops to the first address's origin.
  if (o.serverCredentials && hop.sameOrigin) {
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(e, CURLOPT_USERNAME, o.user.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, o.password.c_str());
  }
  if (!o.userAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, o.userAgent.c_str());
  if (o.cookies == CookieMode::perCall && hop.first)
    curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");  // nothing from an earlier call
  if (o.connectTimeoutMs > 0) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs);
  if (o.stallSeconds > 0) {
    // One byte per second over stallSeconds is the stall limit; any movement at all resets it.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, o.stallSeconds);
  }
  setMethod(e, hop);

  std::string cookieLine;
  // lines and cookieLine stay alive until the run ends, since libcurl keeps a pointer to the
  // header list rather than a copy.
  HeaderList lines = requestLines(o, hop, &cookieLine);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, lines.get());
  if (!cookieLine.empty()) curl_easy_setopt(e, CURLOPT_COOKIE, cookieLine.c_str());

  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, x);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, x);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, x);
  guardConnection(e, &x->watch);

  x->code = runOnThreadMulti(e, &x->watch);
  keepToRate(e);
  // The abort that ends a HEAD with a body is its normal end, not a failure.
  if (x->headDone && x->code == CURLE_WRITE_ERROR) x->code = CURLE_OK;
  // A decoder that cannot finish means the coded stream stopped in the middle; this runs only on
  // an otherwise clean, unfollowed answer.
  if (x->code == CURLE_OK && !x->followed && !x->decoder.finish()) {
    x->undecodable = true;  // the stream was cut short
    x->code = CURLE_BAD_CONTENT_ENCODING;
  }
  if (x->code != CURLE_OK) {
    // The cause is read while the handle still holds the transfer's info, such as its errno and
    // byte counts.
    x->cause = causeOf(*x, e);
    x->passing = passingFailure(*x);
  }
  if (x->followed) {
    // libcurl is not asked to follow, so it only reports where the followed answer points; the
    // next hop is left to the caller.
    char* target = nullptr;
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &target);
    if (target != nullptr) x->redirectTarget = target;
  }
}

}  // namespace velmorin
