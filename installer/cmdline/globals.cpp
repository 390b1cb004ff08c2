// The run's shared record and its accessor; both modules reach it by name.
#include "i_globals.h"

#include <cstring>

extern "C" {

i_globals_t i_globals;

i_globals_t *i_global(void) { return &i_globals; }

int i_globals_init(void) {
  std::memset(&i_globals, 0, sizeof i_globals);
  i_globals.running_from_installpath = 1;
  return 1;
}

}  // extern "C"
