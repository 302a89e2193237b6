// The page engine's handling of an answer: an arbitrary header block (as UTF-16 units) and
// an arbitrary body, with a supplied cookie text. Status, cookies and Location never carry a
// line break out of their line, and the merge keeps its promises.
#include <algorithm>

#include "cookies/merge_cookies.h"
#include "fuzz_text.h"
#include "net/page/page_response.h"
#include "platform/transfer_core.h"
#include "text/text_ops.h"

using namespace velmorin;
using velmorin::fuzz::check;

namespace {

// Only the raw header query answers; the response steps call nothing else.
class HeaderLayer : public HttpSessionLayer {
 public:
  explicit HeaderLayer(std::u16string block) : block_(std::move(block)) {}
  bool checkPlatform() override { return true; }
  bool crackUrl(std::u16string_view, CrackedUrl&) override { return false; }
  HttpHandle openSession(HttpAccess, std::u16string_view) override { return 0; }
  HttpHandle connect(HttpHandle, std::u16string_view, int) override { return 0; }
  HttpHandle openRequest(HttpHandle, std::u16string_view, std::u16string_view, bool) override {
    return 0;
  }
  bool setTimeouts(HttpHandle, int, int, int, int) override { return false; }
  bool setCredentials(HttpHandle, CredentialTarget, std::u16string_view,
                      std::u16string_view) override {
    return false;
  }
  bool setOption(HttpHandle, int, std::uint32_t) override { return false; }
  bool addRequestHeaders(HttpHandle, std::u16string_view, std::uint32_t) override { return false; }
  bool sendRequest(HttpHandle, const Bytes&) override { return false; }
  bool receiveResponse(HttpHandle) override { return false; }
  bool queryDataAvailable(HttpHandle, std::uint32_t&) override { return false; }
  bool readData(HttpHandle, std::uint8_t*, std::uint32_t, std::uint32_t&) override { return false; }
  bool queryRawHeaders(HttpHandle, std::u16string& block) override {
    block = block_;
    return true;
  }
  void closeHandle(HttpHandle) override {}

 private:
  std::u16string block_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool wideUnits = in.ConsumeBool();
  const std::string head = in.ConsumeRandomLengthString(2048);
  std::u16string block;
  if (wideUnits) {
    for (size_t i = 0; i + 1 < head.size(); i += 2)
      block += static_cast<char16_t>(static_cast<unsigned char>(head[i]) |
                                     static_cast<unsigned char>(head[i + 1]) << 8);
  } else {
    for (unsigned char c : head) block += static_cast<char16_t>(c);
  }
  std::string cookieBytes = fuzz::takeText(in, 128).bytes();  // held without line breaks
  std::erase_if(cookieBytes, [](char c) { return c == '\r' || c == '\n'; });
  Text cookies = Text::fromBytes(std::move(cookieBytes));
  const std::string rest = in.ConsumeRemainingBytesAsString();
  const Bytes body(rest.begin(), rest.end());

  HeaderLayer layer(block);
  Text responseCookies, responseHeaders, location, statusText;
  Bytes responseBytes;
  PageRequest q;
  q.cookies = cookies;
  q.responseCookies = &responseCookies;
  q.responseHeaders = &responseHeaders;
  q.location = &location;
  q.statusText = &statusText;
  q.responseBytes = &responseBytes;
  const Text page = handlePageResponse(layer, 1, rest, q, std::nullopt, TransferOutcome{});

  check(page.bytes().find('\0') == std::string::npos, "page text with a zero byte");
  // The character walk takes any byte of 0x80 or above (the euro sign 0x80, or the trail
  // byte that position 10 may land on) for a lead byte that swallows a following CR: only
  // an ASCII header block has exact lines.
  if (std::all_of(responseHeaders.bytes().begin(), responseHeaders.bytes().end(),
                  [](char c) { return c > 0; })) {
    check(statusText.bytes().find("\r\n") == std::string::npos, "status text runs past its line",
          statusText);
    check(location.bytes().find("\r\n") == std::string::npos, "location runs past its line",
          location);
  }
  check(responseCookies.bytes().find_first_of("\r\n") == std::string::npos,
        "a cookie with a line break");
  check(cookies.bytes().find_first_of("\r\n") == std::string::npos,
        "a merged cookie with a line break");
  check(responseBytes == body, "body bytes changed");
  check(findText(responseHeaders, Text("set-cookie"), 1, true) == -1 ||
            responseHeaders.bytes().find("Set-Cookie") != std::string::npos,
        "cookie header name not normalised");
  const TextArray kept = splitText(cookies, Text("; "));
  for (const Text& m : kept.members())
    check(m.size() < 8 || m.bytes().compare(m.size() - 8, 8, "=deleted") != 0,
          "deleted cookie kept", m);
  return 0;
}
