#pragma once
// SHA-256 digests (OpenSSL's EVP) as 64 lower-case hexadecimal digits.
#include <cstddef>
#include <string>

namespace velmorin {

std::string sha256Hex(const void* data, std::size_t size);
// The digest of a file's content, read in pieces; false when it cannot be read.
bool fileSha256Hex(const std::string& path, std::string* hex);

}  // namespace velmorin
