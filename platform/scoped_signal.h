// One signal's disposition for the life of a scope, then the one before.
#pragma once

#include <signal.h>

namespace korvane {

class ScopedSignal {
 public:
  ScopedSignal(int signo, void (*handler)(int), int flags = 0) : signo_(signo) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signo_, &action, &previous_);
  }
  ~ScopedSignal() { sigaction(signo_, &previous_, nullptr); }
  ScopedSignal(const ScopedSignal &) = delete;
  ScopedSignal &operator=(const ScopedSignal &) = delete;

 private:
  int signo_;
  struct sigaction previous_ {};
};

// A dropped terminal session (SIGHUP) must not end a run between removing a
// product's old files and installing the new ones: interrupt, quit and
// terminate are ignored for the whole run, a hangup while an operation
// changes a product. Caught, not ignored: a program the operation starts (a
// package module's service) gets the default disposition back at exec.
class HangupIgnored : public ScopedSignal {
 public:
  HangupIgnored() : ScopedSignal(SIGHUP, &nothing, SA_RESTART) {}

 private:
  static void nothing(int) {}
};

}  // namespace korvane
