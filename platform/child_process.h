// Running another program and waiting for it.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// What the child's standard input, output and error are.
enum class ChildStdio { kInherited, kNull };

// Runs argv[0] (a full path: no PATH search, no shell) with `argv` as its
// arguments and `environment` (this process's when none), with SIGCHLD at
// its default while it runs, and waits for it. Answers its exit status, 128
// + the signal for a killed one (127 when it could not be executed), or -1
// with `err` set ("fork: ..." or "waitpid: ...") when it never ran.
int run_and_wait(const std::vector<std::string> &argv, ChildStdio stdio, std::string &err,
                 char *const *environment = nullptr);

}  // namespace korvane
