#pragma once
// SHA-256 digests (OpenSSL's EVP) as 64 lower-case hexadecimal digits.
#include <cstddef>
#include <string>

namespace velmorin {

std::string sha256Hex(const void* data, std::size_t size);
// The digest of what an open descriptor reads from its current offset to the end, read in
// pieces; false when it cannot be read. The descriptor stays open.
bool descriptorSha256Hex(int fd, std::string* hex);

}  // namespace velmorin
