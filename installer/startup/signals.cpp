/*
 * Sets interrupt, quit, terminate, broken-pipe, child and both user signals to SIG_IGN.
 */
#include <signal.h>

#include "installer/startup/startup_steps.h"

namespace korvane::startup {

void ignore_signals() {
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
    signal(sig, SIG_IGN);
}

}  // namespace korvane::startup
