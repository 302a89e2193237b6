#pragma once
// One request of a transfer and its answer, on the calling thread's handle cache: the
// answer's header block, its body (decoded, capped, held once), the speed floor and the
// watch over its connection. The redirects around it are the core's (transfer_core.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/body_buffer.h"
#include "platform/connection_guard.h"
#include "platform/content_decoder.h"
#include "platform/speed_floor.h"
#include "platform/transfer_core.h"

namespace velmorin {

// One request of a transfer: the first, or one a redirect asked for.
struct Hop {
  std::string url, method;
  const Bytes* body;
  bool sameOrigin;  // scheme, host and port of the first address
  bool jarMayAdd;   // the jar may hold cookies for this request
  bool first;
};

// One request and its answer.
struct Exchange {
  const TransferOptions& options;
  bool head;       // no body comes with the answer
  bool headStops;  // a HEAD with a body: libcurl would wait for a body that never comes
  BodyBuffer body;
  ContentDecoder decoder;
  std::size_t dropped = 0;  // body bytes of an answer that is followed
  SpeedFloor floor;
  ConnectionWatch watch;

  // The answer being read.
  std::string block;
  bool blockComplete = false, followed = false;
  long status = 0;
  bool hasLocation = false, hasLength = false, chunked = false, setCookie = false;
  std::uint64_t length = 0;
  std::string contentType, contentEncoding;
  SunkBody sunk;  // what was handed to options.sink (its tail trimmed by sunkBody())
  bool overCap = false, undecodable = false, headDone = false, tooSlow = false;
  bool sinkFailed = false;  // options.sink refused the body
  CURLcode code = CURLE_OK;
  std::string cause;           // when code is not CURLE_OK
  bool passing = false;        // ... and asking again may cure it (see TransferResult)
  std::string redirectTarget;  // where a followed answer points

  Exchange(const TransferOptions& o, const Hop& hop);

  // What libcurl's header and body callbacks hand over; false ends the exchange.
  void newAnswer(std::string_view statusLine);
  void headerLine(std::string_view line);
  bool blockEnded();
  bool bodyBytes(const char* data, size_t size);
  void keepSunk(const char* data, size_t size);

  bool lengthDeclared() const;  // Content-Length, chunked, or no body by its nature
  SunkBody sunkBody();          // what went to options.sink, its tail at most kSunkTailBytes
};

// Runs one request and its answer into *x (a fresh Exchange for this hop).
void exchangeOnce(const TransferOptions& options, const Hop& hop, Exchange* x);

}  // namespace velmorin
