// Whether a status-bar line would reach the user: callers that format one
// line per file skip the formatting when it would not (quiet above 2 with a
// module loaded). Without a module the wrapper logs the line, so it is made.
#pragma once

namespace korvane {

bool status_line_shown();

}  // namespace korvane
