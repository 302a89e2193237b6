#include "net/page/page_response.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/codepage.h"
#include "cookies/merge_cookies.h"
#include "cookies/set_cookie_pair.h"
#include "platform/event_pump.h"
#include "platform/text_stream.h"
#include "text/regex_matcher.h"
#include "text/text_ops.h"

namespace velmorin {
namespace {

// A body decoded from a named character set, or pageText when no stream is available.
Text decodeBody(const std::string& body, const Text& charset) {
  TextStream stream;
  stream.setType(TextStream::Binary);
  stream.setMode(3);
  stream.open();
  stream.write(Bytes(body.begin(), body.end()));
  stream.setPosition(0);
  stream.setType(TextStream::Textual);
  stream.setCharset(charset.bytes());
  Text text = stream.readText();
  stream.close();
  return text;
}

}  // namespace

Text declaredCharset(const Text& pageText) {
  const Text head = textLeft(pageText, 1024);
  // The expression cannot match without its "charset=" (letter case ignored, as the
  // expression ignores it): pages without one are spared building and running it.
  if (findText(head, Text("charset="), 1, true) == -1) return Text();
  RegexMatcher matcher;
  if (!matcher.create(Text("<meta.+?charset=[^\\w]?([-\\w]+)"), head)) return Text();
  return matcher.subMatchText(1, 1);
}

Text handlePageResponse(HttpSessionLayer& layer, HttpHandle request, std::string body,
                        const PageRequest& q, const std::optional<ParsedUrl>& target,
                        const TransferOutcome& ended) {
  std::u16string raw;
  if (!layer.queryRawHeaders(request, raw)) return Text();

  Text headers = fromUtf16(raw);  // ends at the first zero
  int lineEnd = findText(headers, Text("\r\n"), 10);
  if (q.statusText) *q.statusText = textMid(headers, 10, lineEnd - 10);
  headers = replaceText(headers, Text("Set-Cookie"), Text("Set-Cookie"), 1, std::nullopt, false);
  if (q.responseHeaders) *q.responseHeaders = headers;

  Text cookies = q.responseCookies ? *q.responseCookies : Text();
  bool appended = false;
  const TextArray lines = splitText(headers, Text("\r\n"));
  for (const Text& line : lines.members()) {
    if (findText(line, Text("Set-Cookie")) != -1) {
      if (const auto pair = setCookiePair(line)) {
        cookies += *pair + "; ";
        appended = true;
      }
    }
    if (compareText(textLeft(line, 10), Text("Location: "), false) == 0 && q.location)
      *q.location = textMid(line, 11, textLength(line) - 10);
    pumpEvents();
  }
  if (appended) cookies = textLeft(cookies, textLength(cookies) - 2);

  // One atomic read-modify-write of the caller's cookie text, after the exchange; the
  // address the answer finally came from (redirects followed) decides whether it may.
  const auto answerUrl = ended.effectiveUrl.empty() ? target : parseUrl(ended.effectiveUrl);
  if (q.cookies.acceptsAnswerFrom(answerUrl)) q.cookies.merge(cookies);
  if (q.responseCookies) *q.responseCookies = cookies;
  if (q.responseBytes) q.responseBytes->assign(body.begin(), body.end());

  // As a text the body ends at its first zero byte; only the first 1024 bytes name a charset.
  const size_t textEnd = std::min(body.find('\0'), body.size());
  const Text charset = declaredCharset(
      Text::fromBytes(body.substr(0, std::min<size_t>(textEnd, 1024))));
  Text pageText;
  if (!charset.empty() && charset != "gbk" && charset != "gb2312" &&
      !unchangedAsCodePage936(body, charset.bytes())) {
    pageText = decodeBody(body, charset);
  } else {
    body.resize(textEnd);
    pageText = Text::fromBytes(std::move(body));
  }
  pumpEvents();
  return pageText;
}

}  // namespace velmorin
