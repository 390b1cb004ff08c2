// Loading code into this process: UI modules and packages' own modules.
#pragma once

#include <string>

namespace korvane {

// dlopen(RTLD_NOW | RTLD_LOCAL) of a module file that is a regular file (not
// a link), owned by root or the effective user and not writable by group or
// others: the checks are made on the file opened without following a link
// or blocking (a FIFO in its place), then the loader opens the path. (Loading
// through /proc/self/fd would close the gap between the two, but the loader
// takes a reused descriptor number for a module it already has.) Answers
// the handle, or
// none with the reason in `why`: "PATH: " and the rule that failed, or the
// loader's own text (which names the path too).
void *load_trusted_module(const std::string &path, std::string &why);

}  // namespace korvane
