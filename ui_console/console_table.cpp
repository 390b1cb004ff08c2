// The console module's table, handed to the engine by get_ui_module.
#include "console_private.h"
#include "i_gui.h"

namespace {

// Slots 10, 11, 13-16 and 18-20 are the console windows, which fill in here.
i_gui_functions console_gui = {
    console_message_box,       console_yesno_box,         console_textentry_box,
    console_init_statusbar,    console_update_statusbar,  console_destroy_statusbar,
    console_directory_browser, console_file_browser,      console_show_eula,
    console_show_readme,       nullptr,                   nullptr,
    console_init_application,  nullptr,                   nullptr,
    nullptr,                   nullptr,                   nullptr,
    nullptr,                   nullptr,                   nullptr,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) i_gui_functions *get_ui_module(void) {
  return &console_gui;
}
