// The question about an EGD socket when the generator is not seeded. It
// never fails the start-up.
#include <openssl/rand.h>

#include <cstdlib>
#include <string>

#include "i_gui.h"
#include "installer/startup/startup_steps.h"

namespace korvane::startup {

// This is RAND_status by default, which answers 1 when the generator is seeded.
SeededFn generator_seeded = RAND_status;

void check_random_generator() {
  if (generator_seeded() == 1) return;
  if (i_yesno_box("Your OS does not appear to have a suitable Random Number Generator.\r\n"
                  "Would you like to specify an EGD socket interface now,\r\n"
                  "such as that provided by EGD or PRNGd?\r\n"
                  "(Note: some functions may not work without this!)",
                  "Yes", "No") != 1)
    return;
  // Asking repeats until a socket yields bytes or the user declines. A cancelled browser gives -1
  // and counts as an invalid location.
  for (;;) {
    char *chosen = i_file_browser("Please specify the location of your egd socket",
                                  "/var/run/egd-pool", nullptr, 1);
    const int seeded = chosen ? egd_seed(chosen) : -1;
    std::free(chosen);
    // egd_seed returns -1 on any failure and otherwise the number of bytes added.
    if (seeded != -1) return;
    if (i_yesno_box("An invalid EGD-pool location was specified,\r\nwould you like to try again?",
                    "Yes", "No") != 1)
      return;
  }
}

}  // namespace korvane::startup
