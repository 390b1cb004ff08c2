// Owners of OpenSSL objects: OpenSslPtr<X509, X509_free> frees with the
// library's own function.
#pragma once

#include <memory>

namespace korvane {

template <auto Free>
struct OpenSslFree {
  template <typename T>
  void operator()(T *p) const { Free(p); }
};

template <typename T, auto Free>
using OpenSslPtr = std::unique_ptr<T, OpenSslFree<Free>>;

}  // namespace korvane
