// The console module's table, handed to the engine by get_ui_module.
#include "console_private.h"
#include "i_gui.h"

namespace {

// Complete when the module is built; nothing writes it. Slot 17 is never
// called by the engine and stays empty.
const i_gui_functions console_gui = {
    console_message_box,       console_yesno_box,         console_textentry_box,
    console_init_statusbar,    console_update_statusbar,  console_destroy_statusbar,
    console_directory_browser, console_file_browser,      console_show_eula,
    console_show_readme,       console_select_version,    console_select_license,
    console_init_application,  console_welcome_window,    console_login_window,
    console_havedisk_window,   console_advanced_window,   nullptr,
    console_main_window,       console_event_loop,        console_cleanup,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) i_gui_functions *get_ui_module(void) {
  return const_cast<i_gui_functions *>(&console_gui);
}
