// The default handling of SIGCHLD while the program waits for a child.
#pragma once

#include <signal.h>

namespace korvane {

// The engine ignores SIGCHLD, which makes the kernel reap children at once
// and waitpid lose their status; the default is in force only while one
// child runs.
class DefaultChildSignal {
 public:
  DefaultChildSignal() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGCHLD, &dfl, &old_);
  }
  ~DefaultChildSignal() { sigaction(SIGCHLD, &old_, nullptr); }
  DefaultChildSignal(const DefaultChildSignal &) = delete;
  DefaultChildSignal &operator=(const DefaultChildSignal &) = delete;

 private:
  struct sigaction old_ {};
};

}  // namespace korvane
