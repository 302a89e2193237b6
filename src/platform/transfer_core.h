#pragma once
// The one libcurl transfer core under both session layers (pages and files): one request
// and the redirects it is answered with, on the calling thread's handle cache, so a walk's
// pages and images share one connection per host and one TLS session cache.
//
// What every transfer gets, whichever engine asks:
// - http and https only, at most kMaxRedirects redirects, never from https to http; the
//   caller's Cookie and Authorization lines and credentials go to the first address's
//   scheme, host and port only;
// - one Cookie line per request, the caller's pairs joined with the jar's;
// - peers verified against the system's CA store, or the PEM file named by the environment
//   variable VELMORIN_CA_FILE;
// - a content coding the server sent (gzip, deflate, br, zstd) decoded, without any header
//   line added to the request; one that cannot be decoded fails the transfer;
// - the body capped (a larger declared length is refused before the body is read) and held
//   once;
// - a speed floor (speed_floor.h), and no connection reused that holds bytes beyond its
//   answer (connection_guard.h).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/text_types.h"
#include "platform/curl_handles.h"

namespace velmorin {

inline constexpr std::size_t kPageBodyCap = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t kImageBodyCap = std::size_t{256} * 1024 * 1024;
inline constexpr int kMaxRedirects = 10;

// Where a body goes as it arrives instead of being held: a file being written.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // A final answer's body begins (again, on a retry or another try): what was written
  // before is dropped. False fails the transfer.
  virtual bool restart() = 0;
  // Takes the next decoded bytes; false fails the transfer.
  virtual bool write(const char* data, std::size_t size) = 0;
  // Everything written since the last restart, for a look at how the body ends (a file can
  // show it mapped); empty when the sink cannot show it.
  virtual std::span<const std::uint8_t> written() { return {}; }
};

struct TransferOptions {
  std::string url;  // absolute http or https URL; its path goes out as written
  std::string method = "GET";
  const Bytes* body = nullptr;       // sent with any method but GET; a HEAD with a body
                                     // ends at its answer's header block
  std::vector<std::string> headers;  // request lines without CR LF, sent in this order
  std::string userAgent;             // User-Agent line unless headers hold one; "" = none
  bool http10 = false;
  std::string proxy;               // "host:port"; "" = the run's (network_choice.h)
  bool serverCredentials = false;  // Basic credentials for the server
  std::string user, password;
  bool proxyCredentials = false;  // Basic credentials for the proxy
  std::string proxyUser, proxyPassword;
  long connectTimeoutMs = 0;  // resolving and connecting; 0 = libcurl's default
  long stallSeconds = 0;      // fails when no byte moves this long; 0 = never
  bool followRedirects = true;
  bool httpToHttps = true;  // a redirect from http to https is followed
  CookieMode cookies = CookieMode::none;
  std::size_t bodyCap = kImageBodyCap;
  bool photo = false;  // a photo's image (the file layer): the policy's photo sleep comes first
  Bytes* spareBody = nullptr;  // an earlier body whose room this one may take
  // The final answer's body goes here as it arrives (the result's body stays empty); the
  // cap still counts its bytes.
  BodySink* sink = nullptr;
};

enum class TransferStage {
  notSent,   // the first request never went out (host, connection or TLS failed)
  sent,      // requests went out, but no final answer's header block arrived whole
  answered,  // the final answer's header block arrived whole; its body may have failed
};

// How a transfer ended, without its body: what the core returns, what both session layers
// hand out and what both engines give their callers, one value all the way up.
struct TransferOutcome {
  TransferStage stage = TransferStage::notSent;
  bool ok = false;           // the final answer arrived whole: header block and body
  bool bodyRefused = false;  // the body passed the cap or its content coding was broken
  long status = 0;           // of the last answer seen; 0 when none
  // The final answer's status line and header lines, each ended by CR LF, and the empty
  // line when the block arrived whole (of the last answer seen when there was no final).
  std::string headerBlock{};
  bool lengthDeclared = false;  // Content-Length or chunked (or no body by its nature)
  bool excess = false;          // bytes beyond an answer came on its connection
  bool setCookie = false;       // an answer had a Set-Cookie line
  std::string contentType{}, contentEncoding{};  // of the final answer
  std::string effectiveUrl{};                    // the address of the final answer
  std::string cause{};                           // why it failed, in plain words; "" when ok
  // The failure may pass when asked again: the connection refused, reset or closed without
  // an answer, a time-out or the speed floor, a body cut short.
  bool passing = false;
  int tries = 1;  // how many times it was asked (retries under a transfer policy)
};

// What a body sink was given of the final answer's body (TransferOptions::sink): its length
// and its first and last bytes, for a look at a body that is not held.
inline constexpr std::size_t kSunkHeadBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kSunkTailBytes = std::size_t{4} * 1024;
struct SunkBody {
  std::uint64_t size = 0;
  Bytes head{};              // the first kSunkHeadBytes at most
  Bytes tail{};              // the last kSunkTailBytes at most (overlapping head in a short body)
  BodySink* sink = nullptr;  // the sink itself, alive while the transfer's caller holds it
};

// A transfer's outcome and the final answer's body (decoded; empty when refused, and when
// it went to a sink: then sunk tells what the sink was given).
struct TransferResult : TransferOutcome {
  Bytes body{};
  SunkBody sunk{};
};

// "HTTP 503 Service Unavailable": the status of an answered transfer and its reason phrase
// from the status line.
std::string statusWords(const TransferOutcome& outcome);

// One transfer; with a transfer policy installed (transfer_policy.h) it waits before the
// request, asks again after passing failures and transient statuses, and reports each try.
TransferResult runTransfer(const TransferOptions& options);

}  // namespace velmorin
