// The orderly exit: the finish notice, the module's clean-up, the status.
#include <cstdlib>

#include "i_globals.h"
#include "i_gui.h"
#include "installer_common.h"

extern "C" void K_cleanup_automated(int status) {
  const char *notice = i_global()->finish_notice;
  if (status == 0 && notice) {
    char err[256] = "";
    size_t len = 0;
    if (char *text = i_read_file(notice, &len, err, sizeof err)) {
      i_message_box(text);
      std::free(text);
    } else {
      i_message_box_quiet(2, "Finish Notice File does not exist");
    }
  }
  // A run that ends before any module was bound has nothing to clean up.
  if (global_gui && global_gui->cleanup) global_gui->cleanup(0);
  std::exit(status);
}
