// Download rates as people write them for --limit-rate.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/network_choice.h"

namespace velmorin {
namespace {

// A plain number is bytes. k, m and g in either case multiply by 1024 once, twice or three times,
// and fractions are allowed: 1.5m is 1536 KiB. Spaces, signs, "B", other suffixes and text without
// digits are refused, and so is any rate under one byte a second, inf, nan or 1e300.
TEST(NetworkChoice, RatesTakeBinarySuffixesAndRefuseTheRest) {
  const struct {
    const char* text;
    std::optional<curl_off_t> bytes;
  } cases[] = {
      {"65536", 65536},        {"500k", 500 * 1024},
      {"500K", 500 * 1024},    {"2M", 2 * 1024 * 1024},
      {"1.5m", 1536 * 1024},   {"1G", curl_off_t{1} << 30},
      {"0.5k", 512},           {"", std::nullopt},
      {"k", std::nullopt},     {"fast", std::nullopt},
      {"2X", std::nullopt},    {"2 M", std::nullopt},
      {"2MB", std::nullopt},   {"-5k", std::nullopt},
      {"+5k", std::nullopt},   {" 5k", std::nullopt},
      {"0", std::nullopt},     {"0.0001", std::nullopt},  // below one byte a second
      {"inf", std::nullopt},   {"nan", std::nullopt},
      {"1e300", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseRate(c.text), c.bytes) << '"' << c.text << '"';
}

}  // namespace
}  // namespace velmorin
