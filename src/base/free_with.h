#pragma once
// An object of a C library owned by a unique_ptr that hands it back to the library's own
// free call: OwnedBy<CURLU, curl_url_cleanup>.
#include <memory>

namespace velmorin {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* object) const {
    // The unique_ptr is the owner; this is where it hands the object back.
    Free(object);  // NOLINT(cppcoreguidelines-owning-memory)
  }
};

template <class T, auto Free>
using OwnedBy = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace velmorin
