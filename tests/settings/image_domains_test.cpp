// The image domains that may receive the login: never a public suffix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/codepage.h"
#include "settings/public_suffix.h"
#include "settings/settings.h"
#include "support/saved_variable.h"

namespace velmorin {
namespace {

// Case, a leading dot and a trailing slash do not change the answer, and names the list does not
// know (localhost, an address, empty, a lone dot) are not suffixes.
TEST(PublicSuffix, TheListDecidesAndUnknownNamesAreNone) {
  const struct {
    const char* domain;
    bool suffix;
  } cases[] = {
      {"cn", true},         {"com.cn", true},       {"COM.CN", true},
      {".com.cn", true},    {"com.cn/", true},      {"com", true},
      {"github.io", true},  {"sinaimg.cn", false},  {"wx1.sinaimg.cn", false},
      {"weibo.com", false}, {"weibo.com/", false},  {"localhost", false},
      {"127.0.0.1", false}, {"img.example", false}, {"", false},
      {".", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPublicSuffix(c.domain), c.suffix) << c.domain;
}

// An empty value gives the default sinaimg.cn. Entries are trimmed and empty ones dropped. A value
// made only of suffixes ("cn") keeps nothing rather than falling back to the default, and names
// each refused entry.
TEST(ImageDomains, PublicSuffixesAreLeftOutAndNamed) {
  testing::SavedVariable saved("VELMORIN_IMAGE_DOMAINS");
  const struct {
    const char* value;
    std::vector<std::string> kept, refused;
  } cases[] = {
      {"", {"sinaimg.cn"}, {}},
      {"sinaimg.cn", {"sinaimg.cn"}, {}},
      {"cn", {}, {"cn"}},
      {" sinaimg.cn , com.cn ,, ", {"sinaimg.cn"}, {"com.cn"}},
      {"img.example, localhost", {"img.example", "localhost"}, {}},
  };
  for (const auto& c : cases) {
    ::setenv("VELMORIN_IMAGE_DOMAINS", c.value, 1);
    std::vector<std::string> kept, refused;
    for (const Text& d : imageDomains()) kept.push_back(toUtf8(d));
    for (const Text& d : publicSuffixImageDomains()) refused.push_back(toUtf8(d));
    EXPECT_EQ(kept, c.kept) << c.value;
    EXPECT_EQ(refused, c.refused) << c.value;
  }
}

}  // namespace
}  // namespace velmorin
