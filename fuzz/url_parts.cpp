// urlHost, urlPort, urlPath and isFetchableAddress over arbitrary address texts.
#include <algorithm>
#include <cstring>

#include "fuzz_text.h"
#include "net/file/request_file.h"
#include "text/text_ops.h"

using namespace velmorin;
using velmorin::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Text url = fuzz::restText(in);

  const Text host = urlHost(url);
  check(toLower(host) == host ||
            host.bytes().find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos,
        "host in lower case", host);
  // A byte of 0x80 or above takes the next one with it, "/" included, so only an ASCII
  // address has a host free of "/" for sure.
  const bool ascii = std::all_of(url.bytes().begin(), url.bytes().end(),
                                 [](char c) { return c > 0; });
  if (ascii) check(host.bytes().find_first_of("/:") == std::string::npos, "host is one name", host);
  (void)urlPort(url);
  const Text path = urlPath(url);
  check(!path.empty() && path[0] == '/', "path starts with /", path);
  check(path == "/" ||
            (url.size() >= path.size() &&
             url.bytes().compare(url.size() - path.size(), std::string::npos, path.bytes()) == 0),
        "path is the tail of the address", path);

  if (isFetchableAddress(url)) {
    for (unsigned char c : url.bytes())
      check(c > 0x20 && c != 0x7F, "fetchable with a control byte");
    const Text lower = toLower(url);
    // A leading scheme name followed by "://" is http or https.
    const size_t name = lower.bytes().find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.");
    if (name != std::string::npos && name > 0 && lower[0] >= 'a' && lower[0] <= 'z' &&
        lower.bytes().compare(name, 3, "://") == 0) {
      const Text scheme = Text::fromBytes(lower.bytes().substr(0, name));
      check(scheme == "http" || scheme == "https", "fetchable with a foreign scheme", scheme);
    }
    // "name:" followed by anything but a port number or a path (an empty port, "host:/x")
    // names a scheme; "host:8080/" does not.
    for (const char* scheme : {"file:", "ftp:", "gopher:", "dict:", "javascript:", "data:"}) {
      const size_t n = std::strlen(scheme);
      const bool port = lower.size() > n &&
                        ((lower[n] >= '0' && lower[n] <= '9') ||
                         (lower[n] == '/' && lower.bytes().compare(n, 2, "//") != 0));
      check(lower.bytes().rfind(scheme, 0) != 0 || port, "fetchable with a foreign scheme", lower);
    }
  }
  return 0;
}
