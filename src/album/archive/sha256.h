#pragma once
// SHA-256 digests (OpenSSL's EVP) as 64 lower-case hexadecimal digits.
#include <cstddef>
#include <memory>
#include <string>

namespace velmorin {

std::string sha256Hex(const void* data, std::size_t size);
// The digest of what an open descriptor reads from its current offset to the end, read in
// pieces; false when it cannot be read. The descriptor stays open.
bool descriptorSha256Hex(int fd, std::string* hex);

// A SHA-256 digest taken piece by piece as bytes pass, so that a file written as it arrives
// is never read back for its digest.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  // Forgets what was added.
  void restart();
  void add(const void* data, std::size_t size);
  // The digest of what was added since the start (or the last restart); "" when OpenSSL
  // failed. Adding may go on after it.
  std::string hex() const;

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool failed_ = false;
};

}  // namespace velmorin
