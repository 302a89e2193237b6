#include "platform/transfer_core.h"

#include <optional>
#include <string_view>

#include "base/ascii_case.h"
#include "platform/parsed_url.h"
#include "platform/transfer_exchange.h"
#include "platform/transfer_policy.h"

namespace velmorin {
namespace {

// A reused connection found holding unasked bytes is closed and the request tried again;
// each try closes one such connection.
constexpr int kTries = 4;

struct Origin {
  bool secure = false;
  std::string host;
  int port = 0;
  bool operator==(const Origin&) const = default;
};

// The scheme, host and port of an http or https address; nothing for any other.
std::optional<Origin> originOf(const std::string& url) {
  const auto parsed = parseUrl(url);
  if (!parsed) return std::nullopt;
  return Origin{parsed->secure, asciiLowered(parsed->host), parsed->port};
}

// Why a redirect from one address to another is not followed; "" when it is.
std::string redirectRefusal(const TransferOptions& o, const std::string& from,
                            const std::string& to) {
  const auto a = originOf(from), b = originOf(to);
  if (!b) return "redirect to an address that is not http or https";
  if (a && a->secure && !b->secure) return "redirect from https to http refused";
  if (a && !a->secure && b->secure && !o.httpToHttps) return "redirect from http to https refused";
  return std::string();
}

TransferResult transferOnce(const TransferOptions& o);

}  // namespace

std::string statusWords(const TransferOutcome& r) {
  std::string words = "HTTP " + std::to_string(r.status);
  const std::string_view line =
      std::string_view(r.headerBlock).substr(0, r.headerBlock.find("\r\n"));
  const size_t code = line.find(' ');
  const size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
  if (reason != std::string_view::npos && reason + 1 < line.size()) {
    words += ' ';
    words += line.substr(reason + 1);
  }
  return words;
}

TransferResult runTransfer(const TransferOptions& o) {
  const TransferPolicy* policy = transferPolicy();
  if (policy == nullptr) return transferOnce(o);
  return runWithPolicy(
      *policy, o.url, [&o] { return transferOnce(o); }, o.photo);
}

namespace {

TransferResult transferOnce(const TransferOptions& o) {
  TransferResult result;
  std::optional<Origin> firstOrigin;  // worked out at the first redirect only
  Hop hop{o.url, o.method, o.body, true, o.cookies == CookieMode::store, true};
  for (int redirects = 0;; ++redirects) {
    if (redirects > 0) {
      if (redirects == 1) firstOrigin = originOf(o.url);
      hop.sameOrigin = firstOrigin.has_value() && originOf(hop.url) == firstOrigin;
    }
    std::optional<Exchange> x;
    for (int attempt = 0; attempt < kTries && (!x || x->watch.reuseRefused); ++attempt) {
      x.emplace(o, hop);
      exchangeOnce(o, hop, &*x);
    }
    if (x->watch.requestSent && result.stage == TransferStage::notSent)
      result.stage = TransferStage::sent;
    if (x->status != 0) result.status = x->status;
    if (!x->block.empty()) result.headerBlock = x->block;
    result.excess = result.excess || x->watch.excess;
    result.setCookie = result.setCookie || x->setCookie;
    result.effectiveUrl = hop.url;

    if (x->blockComplete && !x->followed && x->status >= 200) {  // the final answer
      result.stage = TransferStage::answered;
      result.ok = x->code == CURLE_OK;
      result.bodyRefused = x->overCap || x->undecodable;
      if (!result.bodyRefused) result.body = x->body.take();
      if (o.sink != nullptr) {
        result.sunk = x->sunkBody();
        result.sunk.sink = o.sink;
      }
      result.lengthDeclared = x->lengthDeclared();
      result.contentType = x->contentType;
      result.contentEncoding = x->contentEncoding;
      result.cause = x->cause;
      result.passing = x->passing;
      return result;
    }
    if (x->code != CURLE_OK) {
      result.cause = x->cause;
      result.passing = x->passing;
      return result;
    }
    std::string refusal = redirectRefusal(o, hop.url, x->redirectTarget);
    if (redirects == kMaxRedirects)
      refusal = "more than " + std::to_string(kMaxRedirects) + " redirects";
    if (!refusal.empty()) {
      result.cause = refusal;
      return result;
    }
    // As browsers do: a 303 asks for the new address without a body, with GET (or HEAD),
    // and so do 301 and 302 after a POST; 307 and 308 repeat the request as it was.
    if (x->status == 303 || ((x->status == 301 || x->status == 302) && hop.method == "POST")) {
      if (hop.method != "HEAD") hop.method = "GET";
      hop.body = nullptr;
    }
    if (x->setCookie && o.cookies == CookieMode::perCall) hop.jarMayAdd = true;
    hop.url = x->redirectTarget;
    hop.first = false;
  }
}

}  // namespace

}  // namespace velmorin
