// A module that loads but cannot start.
#include "i_gui.h"
namespace {
int init_app(int *, char **) { return 0; }
i_gui_functions table = {};
}  // namespace
extern "C" i_gui_functions *get_ui_module(void) {
  table.init_application = init_app;
  return &table;
}
