// What the console module's files share; nothing here leaves the module.
#pragma once

#include <cstddef>

#include "i_license_list.h"

namespace console {

// Forgets the progress bar: something was written below it.
void forget_statusbar();

// Flushes standard output, then reads one line of at most size - 1 characters
// into buf (left as it was when nothing could be read). With `hide` and a
// terminal on standard input the typed text is not echoed. False at the end
// of input with nothing read.
bool read_line(char *buf, std::size_t size, bool hide = false);

// Writes text, a NULL text as an empty one.
void put(const char *text);

}  // namespace console

extern "C" {
int console_message_box(const char *text);
int console_yesno_box(const char *text, const char *yes, const char *no);
char *console_textentry_box(const char *prompt, const char *def, int password, int confirm);
int console_init_statusbar(const char *text, int percent);
int console_update_statusbar(const char *text, int percent);
int console_destroy_statusbar(void);
char *console_directory_browser(const char *prompt, const char *def, int must_exist);
char *console_file_browser(const char *prompt, const char *def, const char *filter,
                           int must_exist);
int console_show_eula(const char *text);
int console_show_readme(const char *text_path, const char *html_path);
int console_init_application(int *argc, char **argv);
int console_select_version(const char **versions, int count);
int console_select_license(const char *title, i_license_list *rows, int count);
int console_welcome_window(void);
int console_login_window(void);
int console_havedisk_window(void);
int console_advanced_window(void);
int console_main_window(i_license_list *rows, int count);
int console_event_loop(void);
int console_cleanup(int unused);
}
