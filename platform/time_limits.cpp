#include "platform/time_limits.h"

namespace korvane {

// One table, built with its defaults on the first call and shared by every caller.
TimeLimits &time_limits() {
  static TimeLimits limits;
  return limits;
}

}  // namespace korvane
