#pragma once
// The value a cookie text holds for one name, as the web API's session sends it on.
#include "base/text_types.h"

namespace velmorin {

// The value of the member `name`=… of cookieText ("a=1; b=2"), name matched exactly (case
// included), spaces before a member skipped; of several members of that name the last (the
// latest) counts. "" when there is none. Unlike cookieValue, a ":" does not end the value.
Text latestCookieValue(const Text& cookieText, const Text& name);

}  // namespace velmorin
