// The one place where an exception meets the C surface. Exported functions
// run their body through here: a failure keeps its reason ("out of memory"
// for an allocation failure, the exception's own text otherwise) and comes
// back as the function's failure answer, never as an exception.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace korvane {

// Inside a catch block: the reason the current exception gives.
std::string current_exception_message() noexcept;

// Copies `text` into a caller's message buffer, cut to its size.
void copy_to_buffer(char *err, std::size_t errlen, std::string_view text) noexcept;

// The body's result, or `failure` with the reason handed to `report` when
// the body throws.
template <class Body, class Report, class Result = std::invoke_result_t<Body>>
Result at_c_boundary(std::type_identity_t<Result> failure, Body &&body, Report &&report) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    const std::string reason = current_exception_message();
    try {
      report(reason);
    } catch (...) {
    }
    return failure;
  }
}

// The same, the reason written into the caller's err buffer.
template <class Body, class Result = std::invoke_result_t<Body>>
Result at_c_boundary(char *err, std::size_t errlen, std::type_identity_t<Result> failure,
                     Body &&body) noexcept {
  return at_c_boundary(failure, std::forward<Body>(body),
                       [&](const std::string &reason) { copy_to_buffer(err, errlen, reason); });
}

}  // namespace korvane
