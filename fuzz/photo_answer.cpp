// judgePhotoAnswer over arbitrary transfers and bodies: what it accepts is a 2xx answer
// other than 206 that arrived whole, never a page, and a body the server closed only when
// its image format's end closes it; a cause comes with every refusal.
#include <cstring>
#include <string>

#include "album/photo_answer.h"
#include "fuzz_text.h"
#include "platform/transfer_core.h"

using namespace velmorin;
using velmorin::fuzz::check;

namespace {

bool startsLikeAPage(ByteView b) {
  size_t at = b.size() >= 3 && std::memcmp(b.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (at < b.size() && (b[at] == ' ' || b[at] == '\t' || b[at] == '\r' || b[at] == '\n')) ++at;
  return at < b.size() && (b[at] == '<' || b[at] == '{' || b[at] == '[');
}

// Some end mark of a known format is at the end of the body.
bool endsLikeAnImage(ByteView b) {
  const size_t n = b.size();
  const auto le32 = [&](size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
  };
  const std::string_view all(reinterpret_cast<const char*>(b.data()), n);
  return (n >= 2 && b[n - 2] == 0xFF && b[n - 1] == 0xD9) ||
         (n >= 12 && all.substr(n - 8, 4) == "IEND") || (n >= 1 && b[n - 1] == 0x3B) ||
         (n >= 8 && (le32(4) + 8ull == n || le32(2) == n)) ||
         all.find("mdat") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const char* types[] = {"",
                                "image/jpeg",
                                " IMAGE/PNG",
                                "text/html",
                                "application/json",
                                "image/svg+xml",
                                "application/octet-stream",
                                "text/plain"};
  static const int statuses[] = {0, 200, 201, 204, 206, 299, 301, 304, 404, 500};
  TransferOutcome t;
  t.stage = in.ConsumeBool() ? TransferStage::answered : TransferStage::sent;
  t.ok = in.ConsumeBool();
  t.lengthDeclared = in.ConsumeBool();
  t.excess = in.ConsumeBool();
  t.status = in.ConsumeBool() ? in.PickValueInArray(statuses) : in.ConsumeIntegralInRange(0, 999);
  t.contentType = in.PickValueInArray(types);
  const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
  const ByteView body(bytes);

  const PhotoVerdict verdict = judgePhotoAnswer(t, body);
  check(verdict.accepted == verdict.cause.empty(), "a cause with each refusal, none otherwise");
  if (!verdict.accepted) return 0;

  check(t.ok && !t.excess, "accepted a failed transfer");
  check(t.status >= 200 && t.status <= 299 && t.status != 206, "accepted a status other than 2xx",
        std::to_string(t.status));
  check(!body.empty(), "accepted an empty body");
  check(!startsLikeAPage(body), "accepted a body that starts like HTML, XML or JSON");
  if (!t.lengthDeclared) {
    check(endsLikeAnImage(body), "accepted a closed body that does not end like an image");
    // The same body cut by its last byte would be a body cut short.
    const ImageFormat format = imageSignature(body);
    if (format != ImageFormat::jpeg && format != ImageFormat::heif)
      check(!judgePhotoAnswer(t, body.first(body.size() - 1)).accepted, "accepted a cut body");
  }
  // Each failure alone turns an accepted answer into a refused one.
  TransferOutcome worse = t;
  worse.excess = true;
  check(!judgePhotoAnswer(worse, body).accepted, "accepted with bytes beyond the answer");
  worse = t;
  worse.status = 206;
  check(!judgePhotoAnswer(worse, body).accepted, "accepted a 206");
  worse = t;
  worse.ok = false;
  check(!judgePhotoAnswer(worse, body).accepted, "accepted a failed transfer");
  return 0;
}
