// A module whose get_ui_module has no table to give.
#include "i_gui.h"
extern "C" i_gui_functions *get_ui_module(void) { return nullptr; }
