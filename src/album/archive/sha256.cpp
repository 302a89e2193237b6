/*
 * Computes SHA-256 digests with OpenSSL's EVP calls and writes them as lower-case hex, either in
 * one call over a buffer, by reading a descriptor to its end, or piece by piece through
 * Sha256Stream, whose OpenSSL context sits behind a private Context. A failure gives "" or false,
 * never part of a digest.
 */
#include "album/archive/sha256.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/free_with.h"

namespace velmorin {
namespace {

// Each byte becomes two digits, high nibble first: 0xA7 gives "a7", so a 32-byte SHA-256 digest
// gives 64 digits.
std::string hex(const unsigned char* digest, unsigned int size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

}  // namespace

std::string sha256Hex(const void* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) return {};
  return hex(digest, length);
}

bool descriptorSha256Hex(int fd, std::string* out) {
  const OwnedBy<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  // Static and thread_local: the 64 KiB buffer stays off the stack, and threads hashing at the
  // same time each have their own.
  static thread_local unsigned char buffer[1 << 16];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read cut short by a signal is tried again, not taken as the end of the file.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A read of 0 bytes is the end of the file and counts as success; any other error fails the
      // digest.
      ok = got == 0;
      break;
    }
    ok = EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(got)) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // When the context could not be made or set up, ok is already false, so the digest is never
  // finished on it.
  if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return false;
  *out = hex(digest, length);
  return true;
}

struct Sha256Stream::Context {
  OwnedBy<EVP_MD_CTX, EVP_MD_CTX_free> digest{EVP_MD_CTX_new()};
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) { restart(); }

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::restart() {
  failed_ = !context_->digest ||
            EVP_DigestInit_ex(context_->digest.get(), EVP_sha256(), nullptr) != 1;
}

void Sha256Stream::add(const void* data, std::size_t size) {
  // failed_ stays set: after one failure no later add reaches OpenSSL, and hex gives "" until
  // restart sets up the context again.
  failed_ = failed_ || EVP_DigestUpdate(context_->digest.get(), data, size) != 1;
}

std::string Sha256Stream::hex() const {
  if (failed_) return {};
  // Finished on a copy: the stream goes on.
  const OwnedBy<EVP_MD_CTX, EVP_MD_CTX_free> copy(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!copy || EVP_MD_CTX_copy_ex(copy.get(), context_->digest.get()) != 1 ||
      EVP_DigestFinal_ex(copy.get(), digest, &length) != 1)
    return {};
  // Qualified because the member hex hides the free hex of the unnamed namespace.
  return velmorin::hex(digest, length);
}

}  // namespace velmorin
