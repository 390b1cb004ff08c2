// The module's slots as the engine's table names them, and the one main
// window. These are the module's exported names.
#pragma once

#include "i_license_list.h"

class KorvaneInstaller;
class QWidget;

#define KORVANE_GUI_EXPORT __attribute__((visibility("default")))

extern "C" {
KORVANE_GUI_EXPORT extern KorvaneInstaller *mainWindow;

KORVANE_GUI_EXPORT void qt_init_main_window(void);
KORVANE_GUI_EXPORT int qt_message_box(const char *text);
KORVANE_GUI_EXPORT int qt_yesno_box(const char *text, const char *yes, const char *no);
KORVANE_GUI_EXPORT char *qt_textentry_box(const char *prompt, const char *def, int password,
                                          int confirm);
KORVANE_GUI_EXPORT int qt_init_statusbar(const char *text, int percent);
KORVANE_GUI_EXPORT int qt_update_statusbar(const char *text, int percent);
KORVANE_GUI_EXPORT int qt_destroy_statusbar(void);
KORVANE_GUI_EXPORT char *qt_directory_browser(const char *prompt, const char *def, int must_exist);
KORVANE_GUI_EXPORT char *qt_file_browser(const char *caption, const char *dir, const char *filter,
                                         int mode);
KORVANE_GUI_EXPORT int qt_show_eula(const char *text);
KORVANE_GUI_EXPORT int qt_show_readme(const char *text_path, const char *html_path);
KORVANE_GUI_EXPORT int qt_select_version(const char **versions, int n);
KORVANE_GUI_EXPORT int qt_welcome_window(void);
KORVANE_GUI_EXPORT int qt_login_window(void);
KORVANE_GUI_EXPORT int qt_havedisk_window(void);
KORVANE_GUI_EXPORT int qt_advanced_window(void);
KORVANE_GUI_EXPORT int qt_main_window(i_license_list *rows, int n);
KORVANE_GUI_EXPORT int qt_clean(int unused);
}

namespace gui {

// The parent of boxes and dialogs: the main window once it exists.
QWidget *dialog_parent();

}  // namespace gui
