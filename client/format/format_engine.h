// The library's own printf engine, writing its pieces to a sink.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace korvane {

class FormatSink {
 public:
  virtual void put(const char *bytes, size_t n) = 0;

 protected:
  ~FormatSink() = default;
};

// Formats into `sink` and answers the number of characters produced, or -1
// (nothing more produced) once that number would pass INT_MAX.
int format_to(FormatSink &sink, const char *format, va_list ap);

}  // namespace korvane
