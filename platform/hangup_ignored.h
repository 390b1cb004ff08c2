// A dropped terminal session (SIGHUP) must not end a run between removing a
// product's old files and installing the new ones: interrupt, quit and
// terminate are ignored for the whole run, a hangup while an operation
// changes a product.
#pragma once

#include <signal.h>

namespace korvane {

class HangupIgnored {
 public:
  HangupIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &previous_);
  }
  ~HangupIgnored() { sigaction(SIGHUP, &previous_, nullptr); }
  HangupIgnored(const HangupIgnored &) = delete;
  HangupIgnored &operator=(const HangupIgnored &) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace korvane
