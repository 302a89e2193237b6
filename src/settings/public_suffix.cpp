#include "settings/public_suffix.h"

#include <libpsl.h>

#include <string>

#include "base/ascii_case.h"

namespace velmorin {
namespace {

// The list built into libpsl, else the one the system keeps up to date.
const psl_ctx_t* suffixList() {
  static const psl_ctx_t* const list = [] {
    const psl_ctx_t* builtin = psl_builtin();
    return builtin != nullptr ? builtin : psl_latest(nullptr);
  }();
  return list;
}

}  // namespace

bool isPublicSuffix(std::string_view domain) {
  while (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
  while (!domain.empty() && (domain.back() == '/' || domain.back() == '.')) domain.remove_suffix(1);
  if (domain.empty()) return false;
  const psl_ctx_t* list = suffixList();
  if (list == nullptr) return false;
  const std::string name = asciiLowered(domain);
  // Without the "*" rule, so that a name the list does not hold (localhost) is no suffix.
  return psl_is_public_suffix2(list, name.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

}  // namespace velmorin
