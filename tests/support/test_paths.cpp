#include "support/test_paths.h"

#include <cstdlib>

namespace velmorin::testing {
std::string binaryDir() { return VELMORIN_BINARY_DIR; }
std::string sourceDir() { return VELMORIN_SOURCE_DIR; }
std::string replicaPath() { return binaryDir() + "/tools/album-replica/album-replica"; }
std::string cliPath() {
  // Another build's velmorin-cli, to compare its behaviour with this one's.
  const char* other = std::getenv("VELMORIN_TEST_CLI");
  return other != nullptr && *other != '\0' ? other : binaryDir() + "/src/velmorin-cli";
}
std::string guiPath() { return binaryDir() + "/src/velmorin"; }
}  // namespace velmorin::testing
