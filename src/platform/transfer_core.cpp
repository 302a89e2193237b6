#include "platform/transfer_core.h"

#include <optional>

#include "base/ascii_case.h"
#include "platform/transfer_exchange.h"
#include "platform/transfer_policy.h"

namespace velmorin {
namespace {

// A reused connection found holding unasked bytes is closed and the request tried again;
// each try closes one such connection.
constexpr int kTries = 4;

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& url) {
  UrlHandle u(curl_url());
  if (!u ||
      curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto part = [&](CURLUPart which, unsigned flags) {
    char* value = nullptr;
    curl_url_get(u.get(), which, &value, flags);
    CurlText owned(value);
    return asciiLowered(value != nullptr ? value : "");
  };
  return Origin{part(CURLUPART_SCHEME, 0), part(CURLUPART_HOST, 0),
                part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

// Why a redirect from one address to another is not followed; "" when it is.
std::string redirectRefusal(const TransferOptions& o, const std::string& from,
                            const std::string& to) {
  const auto a = originOf(from), b = originOf(to);
  if (!b || (b->scheme != "http" && b->scheme != "https"))
    return "redirect to an address that is not http or https";
  if (a && a->scheme == "https" && b->scheme == "http")
    return "redirect from https to http refused";
  if (a && a->scheme == "http" && b->scheme == "https" && !o.httpToHttps)
    return "redirect from http to https refused";
  return std::string();
}

TransferResult transferOnce(const TransferOptions& o);

}  // namespace

std::string transferUrl(bool secure, const std::string& host, int port, const std::string& path) {
  return (secure ? "https://" : "http://") + host + ":" + std::to_string(port) +
         (path.starts_with("/") ? "" : "/") + path;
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
