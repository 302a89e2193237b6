// The cookie store's reader and writer of its Netscape cookie file: arbitrary file contents
// are loaded through the store's own reload, listed and read back for addresses they name;
// then the store writes the file and loads it again, and every cookie it had must come back
// unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>

#include "fuzz_text.h"
#include "platform/cookie_store.h"

using namespace velmorin;
using velmorin::fuzz::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string home = "/tmp/velmorin-fuzz-cookies-XXXXXX";
  if (mkdtemp(home.data()) == nullptr) return 0;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  mkdir((home + "/velmorin").c_str(), 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  {
    std::ofstream out(CookieStore::filePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CookieStore& store = CookieStore::instance();
  store.reload();

  for (const StoredCookie& c : store.cookies()) {
    for (const std::string* field : {&c.name, &c.value, &c.domain, &c.path})
      check(field->find_first_of("\t\n") == std::string::npos, "a field spans a separator", *field);
    std::string host = c.domain;
    if (!host.empty() && host[0] == '.') host.erase(0, 1);
    const std::string address = (c.secure ? "https://" : "http://") + host +
                                (c.path.empty() ? "/" : c.path);
    char small[8];
    std::uint32_t size = sizeof small;
    if (store.read(address, std::string(), true, small, &size)) {
      check(std::strlen(small) == size, "reported length differs from the text");
    } else if (size > sizeof small) {
      std::vector<char> buffer(size);
      std::uint32_t fits = size;
      check(store.read(address, std::string(), true, buffer.data(), &fits),
            "the size asked for does not fit");
      check(std::strlen(buffer.data()) == fits, "reported length differs from the text");
    }
  }

  // Cookies that stay live while this input runs, in canonical form, sorted.
  const std::int64_t later = std::time(nullptr) + 3600;
  auto lasting = [&] {
    std::vector<std::string> lines;
    for (const StoredCookie& c : store.cookies())
      if ((c.expires == 0 || c.expires > later) && c.name != "fuzz-write")
        lines.push_back(cookieLine(c));
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const std::vector<std::string> before = lasting();
  // A change of this process makes the store write the file (its own lines and the marker).
  store.add({.name = "fuzz-write", .value = "1", .domain = "write.invalid"});
  store.reload();
  const std::vector<std::string> after = lasting();
  if (after != before) {
    std::string detail;
    for (const std::string& line : before)
      if (!std::binary_search(after.begin(), after.end(), line)) detail += "lost: " + line + "\n";
    for (const std::string& line : after)
      if (!std::binary_search(before.begin(), before.end(), line)) detail += "new: " + line + "\n";
    check(false, "a cookie did not survive the store's write", detail);
  }
  return 0;
}
