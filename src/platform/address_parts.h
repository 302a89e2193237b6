#pragma once
// An address split into its parts by libcurl's URL parser, for code above platform/ that
// must read links people paste (which may lack a scheme).
#include <optional>
#include <string>
#include <string_view>

namespace velmorin {

struct AddressParts {
  std::string scheme;    // lower case; "https" when the text had none
  std::string host;      // lower case, as written otherwise (no decoding)
  std::string port;      // "" when the text names none
  std::string path;      // as written, still percent-encoded; "/" at least
  std::string query;     // without "?", still percent-encoded; "" when none
  std::string fragment;  // without "#"; "" when none
};

// The parts of `address`; a missing scheme is taken as https. Nothing when libcurl does not
// take the text for an address (blanks, control bytes, no host).
std::optional<AddressParts> splitAddress(const std::string& address);

// `text` with every %XX replaced by its byte ("+" stays as it is).
std::string percentDecoded(std::string_view text);

}  // namespace velmorin
