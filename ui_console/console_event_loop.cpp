// The console module's own loop: hands the action the last window stored to
// the engine's dispatcher for as long as it answers "carry on" (-1).
#include "console_event.h"
#include "console_private.h"
#include "i_actions.h"

namespace {

int console_event = -1;
int console_event_index = -1;

}  // namespace

namespace console {

void set_event(int action) { console_event = action; }

void set_event(int action, int row) {
  console_event_index = row;
  console_event = action;
}

}  // namespace console

extern "C" {

int console_event_loop(void) {
  int answer;
  // Both variables are read anew each pass: the windows shown during the
  // previous call are what change them.
  while ((answer = i_gui_process_action(console_event, console_event_index)) == -1) {
  }
  return answer;
}

int console_cleanup(int) { return 1; }

}  // extern "C"
