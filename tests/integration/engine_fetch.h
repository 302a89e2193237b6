#pragma once
// One fetch through either request engine, for tests that hold both engines to one rule of
// the transfer core they share.
#include <string>

#include "net/file/request_file.h"
#include "net/page/request_page.h"

namespace velmorin::testing {

enum class Engine { page, file };

inline const char* engineName(Engine engine) { return engine == Engine::page ? "page" : "file"; }

struct Fetched {
  std::string body;          // the answer's body as the engine received it (decoded)
  Text status;               // page: the status text or the numbered failure text
  Text pageText;             // page: the text handed to the walk
  TransferOutcome transfer;  // file: how the exchange ended
};

// A GET as the walks make it; `cookies` is the caller's cookie text (none when null).
inline Fetched fetch(Engine engine, const std::string& url, Text* cookies = nullptr) {
  Fetched f;
  Bytes bytes;
  if (engine == Engine::page) {
    PageRequest q{.url = Text::fromBytes(url), .statusText = &f.status, .responseBytes = &bytes};
    if (cookies != nullptr) q.cookies = *cookies;
    f.pageText = requestPage(q);
  } else {
    FileRequest q{.url = Text::fromBytes(url), .transfer = &f.transfer};
    if (cookies != nullptr) q.cookies = *cookies;
    bytes = requestFile(q);
  }
  f.body.assign(bytes.begin(), bytes.end());
  return f;
}

}  // namespace velmorin::testing
