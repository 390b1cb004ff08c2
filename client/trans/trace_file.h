// The optional trace file of the input/output step.
#pragma once

#include <cstdio>
#include <string>

namespace korvane::client {

// "/tmp/zodezaduva-<pid>.log" under the root prefix.
std::string trace_path();

// Opens the trace file for appending: no-follow, created 0600, refused when it
// is not a regular file of ours. nullptr when it cannot be used.
FILE *open_trace();

}  // namespace korvane::client
